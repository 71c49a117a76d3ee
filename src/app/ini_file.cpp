#include "app/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Written keys and values are gathered in blocks of this size, or of their own
// size when they are larger.
constexpr size_t kStorageBlock = size_t{1} << 16;

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

bool QuotedPair(std::string_view value) {
  return value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
}

std::string_view StripQuotes(std::string_view value) {
  return QuotedPair(value) ? value.substr(1, value.size() - 2) : value;
}

// Whether the reading rules (trimming, quote stripping) would give back
// something other than `value`.
bool ReadingChanges(std::string_view value) {
  return !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || QuotedPair(value));
}

uint32_t Length32(std::string_view text) {
  if (text.size() > UINT32_MAX) throw std::length_error("an ini line longer than 4 GiB");
  return static_cast<uint32_t>(text.size());
}

std::string FileErrorMessage(const char* action, const std::string& path, int error) {
  std::string message = std::string("Unable to ") + action + " file \"" + path + "\"";
  if (error != 0) message += ": " + std::generic_category().message(error);
  return message;
}

[[noreturn]] void ThrowFileError(const char* action, const std::string& path, int error) {
  throw std::runtime_error(FileErrorMessage(action, path, error));
}

// The file a path names once every symbolic link at its end is followed, so
// that saving replaces the file a link points to and leaves the link as it is.
// A link that points nowhere gives the path it points to.
fs::path FollowLinks(const std::string& path) {
  fs::path current = path;
  std::error_code error;
  for (int hops = 0; hops < 40 && fs::is_symlink(current, error); ++hops) {
    const fs::path target = fs::read_symlink(current, error);
    if (error) break;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return current;
}

// Writes all of `text` to fd; false with errno set on failure.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t done = ::write(fd, text.data(), text.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(done));
  }
  return true;
}

// Gathers the file's text in a buffer and writes it out in large pieces.
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd) { buffer_.reserve(kCapacity); }
  void Append(std::string_view text) {
    if (failed_) return;
    if (buffer_.size() + text.size() > kCapacity) Flush();
    if (text.size() >= kCapacity) {
      if (!WriteAll(fd_, text)) Fail();
    } else {
      buffer_.append(text);
    }
  }
  // 0 when everything was written, or the first error.
  int Finish() {
    Flush();
    return failed_ ? error_ : 0;
  }

 private:
  static constexpr size_t kCapacity = size_t{1} << 20;
  void Flush() {
    if (!failed_ && !buffer_.empty() && !WriteAll(fd_, buffer_)) Fail();
    buffer_.clear();
  }
  void Fail() {
    failed_ = true;
    error_ = errno;
  }
  int fd_;
  std::string buffer_;
  bool failed_ = false;
  int error_ = 0;
};

class StringSink {
 public:
  void Append(std::string_view text) { text_.append(text); }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

void IniFile::Section::AddLine(Line line) {
  if (lines.size() >= UINT32_MAX - 1) throw std::length_error("too many lines in an ini section");
  lines.push_back(line);
  if (!line.verbatim()) ++keyLines;
}

std::optional<uint32_t> IniFile::Section::FindKey(std::string_view key) const {
  const auto keyOf = [this](uint32_t i) { return lines[i].Key(); };
  if (indexedLines < lines.size()) {
    keys.Reserve(keyLines);
    for (; indexedLines < lines.size(); ++indexedLines) {
      if (!lines[indexedLines].verbatim()) {
        keys.AddFirst(static_cast<uint32_t>(indexedLines), keyOf);
      }
    }
  }
  return keys.Find(key, keyOf);
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  ini.storage_.emplace_back(text);
  ini.ParseText(ini.storage_.back());
  return ini;
}

// One pass over the text; lines, keys and values are views into it.
void IniFile::ParseText(std::string_view text) {
  Section* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    const std::string_view line = TrimBlanks(text.substr(start, end - start));
    start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    if (line.empty()) continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // A header that comes again starts a section of its own, so that the
      // file is written back as it stood; reading goes by the first of them.
      current = &AddSection(std::string(line.substr(1, line.size() - 2)), true);
      continue;
    }
    if (current == nullptr) current = &AddSection("", false);
    const size_t equals = line.find('=');
    if (line.front() == ';' || equals == std::string_view::npos) {
      current->AddLine({nullptr, line.data(), 0, Length32(line)});
    } else {
      const std::string_view key = TrimBlanks(line.substr(0, equals));
      const std::string_view value = TrimBlanks(line.substr(equals + 1));
      current->AddLine({key.data(), value.data(), Length32(key), Length32(value)});
    }
  }
}

// The whole file is read into one block of storage, which the lines then
// point into: no copy of the text, no string per line.
IniFile IniFile::Load(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return IniFile();
    ThrowFileError("open", path, errno);
  }
  std::string content;
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      ::close(fd);
      ThrowFileError("open", path, EISDIR);
    }
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
      content.reserve(static_cast<size_t>(info.st_size));
    }
  }
  char spill[4096];
  for (;;) {
    // Straight into the string while it has room. Past that (a file that grew
    // or whose size is not known) through a small buffer, so that finding the
    // end costs no reallocation of the whole text.
    const size_t used = content.size();
    ssize_t got;
    if (content.capacity() > used) {
      content.resize(content.capacity());
      got = ::read(fd, content.data() + used, content.size() - used);
      content.resize(used + static_cast<size_t>(std::max<ssize_t>(got, 0)));
    } else {
      got = ::read(fd, spill, sizeof spill);
      if (got > 0) content.append(spill, static_cast<size_t>(got));
    }
    if (got == 0) break;
    if (got < 0 && errno != EINTR) {
      const int error = errno;
      ::close(fd);
      ThrowFileError("read", path, error);
    }
  }
  ::close(fd);
  IniFile ini;
  ini.storage_.push_back(std::move(content));
  ini.ParseText(ini.storage_.back());
  return ini;
}

template <class Sink>
void IniFile::WriteText(Sink& sink) const {
  bool first = true;
  for (const Section& section : sections_) {
    if (!first) sink.Append("\r\n");
    first = false;
    if (section.hasHeader) {
      sink.Append("[");
      sink.Append(section.name);
      sink.Append("]\r\n");
    }
    for (const Line& line : section.lines) {
      if (!line.verbatim()) {
        sink.Append(line.Key());
        sink.Append("=");
      }
      sink.Append(line.Value());
      sink.Append("\r\n");
    }
  }
}

std::string IniFile::Text() const {
  StringSink sink;
  WriteText(sink);
  return std::move(sink.text());
}

namespace {

// Creates a file beside `target` under a name that no other save uses, so
// that two programs (or threads) saving at once each fill a file of their own
// and the target is only ever replaced by a whole one.
int CreateUniqueBeside(const std::string& target, std::string& name) {
  static std::atomic<uint32_t> counter = 0;
  for (;;) {
    name = target + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;  // a leftover of an earlier run: the next name
  }
}

}  // namespace

// The new content goes to a file beside the old one and then takes its place,
// so a save that fails part-way leaves the previous file whole. The new file
// takes over the old one's permissions.
void IniFile::Save(const std::string& path) const {
  const fs::path target = FollowLinks(path);
  const std::string targetName = target.string();
  std::string fresh;
  const int fd = CreateUniqueBeside(targetName, fresh);
  if (fd < 0) ThrowFileError("create", fresh, errno);
  struct stat old {};
  if (::stat(targetName.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  FileSink sink(fd);
  WriteText(sink);
  int error = sink.Finish();
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(fresh.c_str());
    ThrowFileError("write", path, error);
  }
  if (::rename(fresh.c_str(), targetName.c_str()) != 0) {
    error = errno;
    ::unlink(fresh.c_str());
    ThrowFileError("replace", path, error);
  }
}

std::pair<const IniFile::Section*, uint32_t> IniFile::FindEntry(std::string_view section,
                                                                std::string_view key) const {
  // A header that appears twice keeps both sections as they stand; a key is
  // looked for in each of them in file order, as when they were one.
  const Section* first = FindSection(section);
  if (first == nullptr) return {nullptr, 0};
  for (size_t i = static_cast<size_t>(first - sections_.data()); i < sections_.size(); ++i) {
    const Section& candidate = sections_[i];
    if (&candidate != first && (!candidate.hasHeader || !SameIniName(candidate.name, section))) {
      continue;
    }
    if (const std::optional<uint32_t> line = candidate.FindKey(key)) return {&candidate, *line};
  }
  return {nullptr, 0};
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
  const auto [found, line] = FindEntry(section, key);
  if (found == nullptr) return std::nullopt;
  return std::string(StripQuotes(found->lines[line].Value()));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  std::optional<std::string> value = Read(section, key);
  return value ? std::move(*value) : std::string(fallback);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view stored = Keep(value, ReadingChanges(value));
  if (const auto [found, line] = FindEntry(section, key); found != nullptr) {
    Line& entry = const_cast<Section*>(found)->lines[line];
    entry.value = stored.data();
    entry.valueLength = Length32(stored);
  } else {
    Section* target = FindSection(section);
    if (target == nullptr) target = &AddSection(std::string(section), true);
    const std::string_view keptKey = Keep(key);
    target->AddLine({keptKey.data(), stored.data(), Length32(keptKey), Length32(stored)});
  }
}

// Copies text into storage, inside a pair of double quotes when asked to.
std::string_view IniFile::Keep(std::string_view text, bool quoted) {
  const size_t size = text.size() + (quoted ? 2 : 0);
  if (storage_.empty() || storage_.back().capacity() - storage_.back().size() < size) {
    storage_.emplace_back().reserve(std::max(kStorageBlock, size));
  }
  std::string& block = storage_.back();  // appending within capacity moves nothing
  const size_t at = block.size();
  if (quoted) block.push_back('"');
  block.append(text);
  if (quoted) block.push_back('"');
  return std::string_view(block).substr(at, size);
}

void IniFile::EraseSection(std::string_view section) {
  const size_t before = sections_.size();
  std::erase_if(sections_, [section](const Section& s) {
    if (!s.hasHeader || s.name.size() < section.size()) return false;
    const std::string_view name = s.name;
    return SameIniName(name.substr(0, section.size()), section) &&
           (name.size() == section.size() || name[section.size()] == '.' ||
            name[section.size()] == '\\');
  });
  if (sections_.size() != before) ReindexSections();
}

bool IniFile::HasSection(std::string_view section) const {
  return FindSection(section) != nullptr;
}

size_t IniFile::KeyCount(std::string_view section) const {
  const Section* found = FindSection(section);
  return found == nullptr ? 0 : found->keyLines;
}

void IniFile::VisitKeys(
    std::string_view section,
    const std::function<bool(std::string_view, std::string_view)>& visit) const {
  const Section* found = FindSection(section);
  if (found == nullptr) return;
  for (const Line& line : found->lines) {
    if (!line.verbatim() && !visit(line.Key(), StripQuotes(line.Value()))) return;
  }
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  const std::optional<uint32_t> position =
      sectionIndex_.Find(name, [this](uint32_t i) { return std::string_view(sections_[i].name); });
  return position ? &sections_[*position] : nullptr;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

IniFile::Section& IniFile::AddSection(std::string name, bool hasHeader) {
  sections_.push_back(Section{std::move(name), hasHeader, {}, 0, {}, 0});
  if (hasHeader) {
    sectionIndex_.AddFirst(static_cast<uint32_t>(sections_.size() - 1),
                           [this](uint32_t i) { return std::string_view(sections_[i].name); });
  }
  return sections_.back();
}

void IniFile::ReindexSections() {
  sectionIndex_.Clear();
  const auto nameOf = [this](uint32_t i) { return std::string_view(sections_[i].name); };
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i].hasHeader) sectionIndex_.AddFirst(static_cast<uint32_t>(i), nameOf);
  }
}

}  // namespace quillon
