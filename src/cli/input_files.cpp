#include "cli/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "lineops/errors.h"
#include "lineops/text_lines.h"
#include "lineops/utf8_char.h"

namespace quillon::cli {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void ThrowUnreadable(const char* what, const std::string& path, int error) {
  throw CommandError(std::string("Cannot read the ") + what + " file \"" + path +
                     "\": " + std::generic_category().message(error));
}

// The whole file, or the reason why not. A folder fails at its first read
// ("Is a directory"), and a read error part-way fails the whole file instead
// of cutting it short.
std::string ReadWholeFile(const std::string& path, const char* what) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowUnreadable(what, path, errno);
  std::string content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    content.reserve(static_cast<size_t>(info.st_size));
  }
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ThrowUnreadable(what, path, error);
    }
    content.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  if (content.starts_with(kByteOrderMark)) content.erase(0, kByteOrderMark.size());
  return content;
}

// The number (from 1) of the line that holds the first byte that is not part of
// well-formed UTF-8, or 0 when the text is UTF-8 throughout. Lines end as the
// mask list's lines do: at CR LF, a lone CR or a lone LF.
size_t FirstLineNotUtf8(std::string_view text) {
  size_t line = 1;
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (byte == '\n' || (byte == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) {
        ++line;
      }
      ++at;
      continue;
    }
    const size_t length = Utf8CharLength(text, at);
    if (DecodeUtf8Char(text.substr(at, length)) < 0) return line;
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
