#include "app/ini_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "lineops/text_lines.h"

namespace quillon {
namespace {

std::string Fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

bool SameName(std::string_view a, std::string_view b) {
  return Fold(a) == Fold(b);
}

std::string StripQuotes(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

[[noreturn]] void ThrowFileError(const char* action, const std::string& path, int error) {
  std::string message = std::string("Unable to ") + action + " file \"" + path + "\"";
  if (error != 0) message += ": " + std::generic_category().message(error);
  throw std::runtime_error(message);
}

}  // namespace

std::string TrimBlanks(std::string_view text) {
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

void IniFile::Section::AddLine(Line line) {
  if (!line.verbatim) keyIndex.emplace(Fold(line.key), lines.size());
  lines.push_back(std::move(line));
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  Section* current = nullptr;
  for (const std::string& raw : SplitTextLines(text)) {
    std::string line = TrimBlanks(raw);
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      std::string name = line.substr(1, line.size() - 2);
      current = ini.FindSection(name);
      if (current == nullptr) current = &ini.AddSection(std::move(name), true);
      continue;
    }
    if (current == nullptr) current = &ini.AddSection("", false);
    const size_t equals = line.find('=');
    if (line.front() == ';' || equals == std::string::npos) {
      current->AddLine({"", std::move(line), true});
    } else {
      current->AddLine({TrimBlanks(std::string_view(line).substr(0, equals)),
                        TrimBlanks(std::string_view(line).substr(equals + 1)), false});
    }
  }
  return ini;
}

IniFile IniFile::Load(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return IniFile();
  if (std::filesystem::is_directory(path, error)) ThrowFileError("open", path, EISDIR);
  std::ifstream in(path, std::ios::binary);
  if (!in) ThrowFileError("open", path, errno);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) ThrowFileError("read", path, errno);
  return Parse(content.str());
}

std::string IniFile::Text() const {
  std::string text;
  bool first = true;
  for (const Section& section : sections_) {
    if (!first) text += "\r\n";
    first = false;
    if (section.hasHeader) text += "[" + section.name + "]\r\n";
    for (const Line& line : section.lines) {
      text += line.verbatim ? line.value : line.key + "=" + line.value;
      text += "\r\n";
    }
  }
  return text;
}

// The new content goes to a file beside the old one and then takes its place,
// so a save that fails part-way leaves the previous file whole.
void IniFile::Save(const std::string& path) const {
  const std::string fresh = path + ".new";
  std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
  if (!out) ThrowFileError("create", fresh, errno);
  const std::string text = Text();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  std::error_code error;
  if (!out) {
    const int cause = errno;
    std::filesystem::remove(fresh, error);
    ThrowFileError("write", path, cause);
  }
  std::filesystem::rename(fresh, path, error);
  if (error) {
    const int cause = error.value();
    std::filesystem::remove(fresh, error);
    ThrowFileError("replace", path, cause);
  }
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
  const Section* found = FindSection(section);
  if (found == nullptr) return std::nullopt;
  const auto it = found->keyIndex.find(Fold(key));
  if (it == found->keyIndex.end()) return std::nullopt;
  return StripQuotes(found->lines[it->second].value);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  return Read(section, key).value_or(std::string(fallback));
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section* target = FindSection(section);
  if (target == nullptr) target = &AddSection(std::string(section), true);
  const auto it = target->keyIndex.find(Fold(key));
  if (it != target->keyIndex.end()) {
    target->lines[it->second].value = value;
  } else {
    target->AddLine({std::string(key), std::string(value), false});
  }
}

void IniFile::EraseSection(std::string_view section) {
  const std::string name = Fold(section);
  std::erase_if(sections_, [&name](const Section& s) {
    if (!s.hasHeader) return false;
    const std::string folded = Fold(s.name);
    return folded == name || (folded.size() > name.size() && folded.starts_with(name) &&
                              (folded[name.size()] == '.' || folded[name.size()] == '\\'));
  });
}

bool IniFile::HasSection(std::string_view section) const {
  return FindSection(section) != nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  for (const Section& section : sections_) {
    if (section.hasHeader && SameName(section.name, name)) return &section;
  }
  return nullptr;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

IniFile::Section& IniFile::AddSection(std::string name, bool hasHeader) {
  sections_.push_back(Section{std::move(name), hasHeader, {}, {}});
  return sections_.back();
}

}  // namespace quillon
