#pragma once

#include <string>
#include <string_view>

namespace quillon {

// ASCII letters a to z become A to Z; every other byte stays.
inline char AsciiUpper(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - ('a' - 'A')) : byte;
}

// Appends the Unicode simple upper case of one character, given as the bytes that
// Utf8CharLength cut. Bytes that are not well-formed UTF-8, and a character that has no
// other upper case, are appended unchanged.
void AppendUpperCaseChar(std::string_view character, std::string& out);

// The Unicode simple upper case of every character of the text, characters being read as
// Utf8CharLength reads them. Broken or overlong sequences are never rewritten.
std::string UpperCaseUtf8(std::string_view text);

}  // namespace quillon
