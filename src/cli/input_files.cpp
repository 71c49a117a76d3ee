#include "cli/input_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>

#include "cli/stop_signals.h"
#include "engine/memory_room.h"
#include "lineops/errors.h"
#include "lineops/large_table.h"
#include "lineops/text_lines.h"
#include "lineops/utf8_char.h"

namespace quillon::cli {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void ThrowUnreadable(const char* what, const std::string& path, int error) {
  throw CommandError(std::string("Cannot read the ") + what + " file \"" + path +
                     "\": " + std::generic_category().message(error));
}

[[noreturn]] void ThrowTooLarge(const char* what, const std::string& path, size_t size) {
  throw CommandError(std::string("Not enough memory to read the ") + what + " file \"" + path +
                     "\": it holds more than " + std::to_string(size >> 20) + " MiB.");
}

// Closes the file when the reading ends, however it ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Waits until `fd` has something to read (or its end); throws InputStopped
// when a stop is asked for first.
void AwaitInput(int fd) {
  struct pollfd waits[2] = {{fd, POLLIN, 0}, {StopSignalDescriptor(), POLLIN, 0}};
  const nfds_t count = waits[1].fd >= 0 ? 2 : 1;
  for (;;) {
    if (::poll(waits, count, -1) > 0) break;
    if (errno != EINTR) return;  // the read will tell
  }
  if (count == 2 && waits[1].revents != 0) throw InputStopped();
}

// Room for `size` bytes in `content`, when the memory the system can give
// holds them twice over (the text is copied once more into the mask list).
void Reserve(std::string& content, size_t size, const char* what, const std::string& path) {
  if (size <= content.capacity()) return;
  const size_t wanted = std::max(size, 2 * content.capacity());
  const std::optional<uint64_t> room = MemoryRoom();
  if (room && *room / 2 < wanted) ThrowTooLarge(what, path, content.size());
  try {
    content.reserve(wanted);
  } catch (const std::bad_alloc&) {
    ThrowTooLarge(what, path, content.size());
  }
  // What is still to be read goes to fresh memory: on huge pages where the
  // system grants them, a list of a million names faults in a few steps.
  AdviseLargeBlock(content.data() + content.size(), content.capacity() - content.size());
}

// The whole file, or the reason why not. A folder fails at its first read
// ("Is a directory"), and a read error part-way fails the whole file instead
// of cutting it short. A FIFO is opened without waiting for its writer, and
// every wait for input gives way to a stop.
std::string ReadWholeFile(const std::string& path, const char* what) {
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  const int fd = file.get();
  if (fd < 0) ThrowUnreadable(what, path, errno);
  std::string content;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular && info.st_size > 0) {
    Reserve(content, static_cast<size_t>(info.st_size), what, path);
  }
  char chunk[1 << 16];
  for (;;) {
    if (!regular) AwaitInput(fd);
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      ThrowUnreadable(what, path, errno);
    }
    Reserve(content, content.size() + static_cast<size_t>(got), what, path);
    content.append(chunk, static_cast<size_t>(got));
  }
  if (content.starts_with(kByteOrderMark)) content.erase(0, kByteOrderMark.size());
  return content;
}

// The number (from 1) of the line that holds byte `at`. Lines end as the
// mask list's lines do: at CR LF, a lone CR or a lone LF.
size_t LineOf(std::string_view text, size_t at) {
  size_t line = 1;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) ++line;
  }
  return line;
}

// The number (from 1) of the line that holds the first byte that is not part of
// well-formed UTF-8, or 0 when the text is UTF-8 throughout.
size_t FirstLineNotUtf8(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  for (size_t at = 0; at < text.size();) {
    // ASCII eight bytes at a time: a list of host names is nothing else.
    uint64_t word;
    if (at + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + at, sizeof word);
      if ((word & kHighBits) == 0) {
        at += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const size_t length = Utf8CharLength(text, at);
    if (DecodeUtf8Char(text.substr(at, length)) < 0) return LineOf(text, at);
    at += length;
  }
  return 0;
}

}  // namespace

std::string ReadMaskFile(const std::string& path, bool convertsMasks) {
  std::string text = ReadWholeFile(path, "mask");
  if (convertsMasks) {
    if (const size_t line = FirstLineNotUtf8(text)) {
      throw CommandError("The mask file \"" + path + "\" is not valid UTF-8 at line " +
                         std::to_string(line) + ".");
    }
  }
  return text;
}

std::vector<std::string> ReadNamesFile(const std::string& path) {
  std::vector<std::string> names = SplitTextLines(ReadWholeFile(path, "names"));
  for (size_t k = 0; k < names.size(); ++k) {
    if (names[k].find('\0') != std::string::npos) {
      throw CommandError("The names file \"" + path + "\" has a NUL byte at line " +
                         std::to_string(k + 1) + ".");
    }
  }
  return names;
}

}  // namespace quillon::cli
