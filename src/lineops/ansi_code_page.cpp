#include "lineops/ansi_code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "lineops/utf8_char.h"

namespace quillon {
namespace {

constexpr char kDefaultChar = '?';

// One conversion descriptor per thread, opened on first use.
class Utf8ToCp1252 {
 public:
  Utf8ToCp1252() : cd_(iconv_open("WINDOWS-1252", "UTF-8")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("iconv cannot convert UTF-8 to WINDOWS-1252");
    }
  }
  ~Utf8ToCp1252() { iconv_close(cd_); }
  Utf8ToCp1252(const Utf8ToCp1252&) = delete;
  Utf8ToCp1252& operator=(const Utf8ToCp1252&) = delete;

  // Converts as much as it can; returns false and leaves `in` at the character it stopped at
  // when that character cannot be converted or is not well-formed.
  bool Convert(std::string_view& in, std::string& out) {
    char* in_ptr = const_cast<char*>(in.data());
    size_t in_left = in.size();
    // Every character gives at most one byte, so this room is always enough.
    const size_t used = out.size();
    out.resize(used + in_left);
    char* out_ptr = out.data() + used;
    size_t out_left = in_left;
    const size_t result = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
    out.resize(static_cast<size_t>(out_ptr - out.data()));
    in.remove_prefix(in.size() - in_left);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return result != static_cast<size_t>(-1);
  }

 private:
  iconv_t cd_;
};

bool IsUnassignedInCp1252(int32_t code_point) {
  return code_point == 0x81 || code_point == 0x8D || code_point == 0x8F || code_point == 0x90 ||
         code_point == 0x9D;
}

}  // namespace

bool IsAscii(std::string_view text) {
  // Eight bytes a step: a whole list of masks is looked at before a pass.
  uint64_t high = 0;
  size_t at = 0;
  for (; at + sizeof high <= text.size(); at += sizeof high) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    high |= word;
  }
  for (; at < text.size(); ++at) high |= static_cast<unsigned char>(text[at]);
  return (high & 0x8080808080808080u) == 0;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);

  thread_local Utf8ToCp1252 converter;
  std::string out;
  out.reserve(utf8.size());
  while (!converter.Convert(utf8, out) && !utf8.empty()) {
    const size_t length = Utf8CharLength(utf8, 0);
    const int32_t code_point = DecodeUtf8Char(utf8.substr(0, length));
    if (code_point < 0) {
      // Not well-formed: this one byte is lost, the next may start a character.
      out.push_back(kDefaultChar);
      utf8.remove_prefix(1);
    } else {
      out.push_back(IsUnassignedInCp1252(code_point) ? static_cast<char>(code_point)
                                                     : kDefaultChar);
      utf8.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace quillon
