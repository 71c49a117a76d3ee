/*
 * Cuts text into characters, upper-cases each on its own and appends the results to one string.
 */
#include "lineops/upper_case.h"

#include <utf8proc.h>

#include "lineops/utf8_char.h"

namespace quillon {

void AppendUpperCaseChar(std::string_view character, std::string& out) {
  if (character.size() == 1) {
    out.push_back(AsciiUpper(character[0]));
    return;
  }
  const int32_t code_point = DecodeUtf8Char(character);
  // Malformed bytes decode to -1, which stands as its own upper case and so takes the unchanged
  // append below.
  const int32_t upper = code_point < 0 ? code_point : utf8proc_toupper(code_point);
  if (upper == code_point) {
    out.append(character);
  } else {
    AppendUtf8(upper, out);
  }
}

std::string UpperCaseUtf8(std::string_view text) {
  std::string out;
  // Only an estimate: U+0250 takes two bytes, its upper case U+2C6F three.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = Utf8CharLength(text, pos);
    AppendUpperCaseChar(text.substr(pos, length), out);
    pos += length;
  }
  return out;
}

}  // namespace quillon
