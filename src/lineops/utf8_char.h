#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// Bytes in the character that starts at text[pos] (pos < text.size()). A byte below 0xC0
// stands alone; a lead byte 110xxxxx, 1110xxxx or 11110xxx takes 1, 2 or 3 following bytes
// 10xxxxxx. Any other byte, and a lead byte whose continuation bytes are not all there, is a
// character of one byte. Text in a single-byte code page is thus read byte by byte except
// where a run of its bytes happens to have the UTF-8 form.
inline size_t Utf8CharLength(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length;
  if (lead < 0xC0) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
  } else {
    return 1;
  }
  if (text.size() - pos < length) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// The code point of a character cut by Utf8CharLength, or -1 when its bytes are not well-formed
// UTF-8 (a lone byte 0x80 or above, an overlong form, a surrogate, a value above U+10FFFF).
inline int32_t DecodeUtf8Char(std::string_view character) {
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(character[i]) & 0xFF; };
  switch (character.size()) {
    case 1:
      return byte(0) < 0x80 ? static_cast<int32_t>(byte(0)) : -1;
    case 2: {
      const uint32_t cp = (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
      return cp >= 0x80 ? static_cast<int32_t>(cp) : -1;
    }
    case 3: {
      const uint32_t cp = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
      return static_cast<int32_t>(cp);
    }
    case 4: {
      const uint32_t cp = (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
                          (byte(3) & 0x3F);
      return cp >= 0x10000 && cp <= 0x10FFFF ? static_cast<int32_t>(cp) : -1;
    }
    default:
      return -1;
  }
}

// Appends the UTF-8 form of a valid code point.
inline void AppendUtf8(int32_t code_point, std::string& out) {
  const auto cp = static_cast<uint32_t>(code_point);
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace quillon
