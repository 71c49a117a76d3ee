#pragma once

#include <string>
#include <string_view>

namespace quillon {

// Converts UTF-8 window text to Windows-1252, the code page that stands for the ANSI code
// page here, without best-fit substitutes: a character the code page lacks becomes '?', and
// so does every byte that is not part of well-formed UTF-8. U+0081, U+008D, U+008F, U+0090
// and U+009D become the code page's unassigned bytes of the same value, as the Windows
// converter does.
std::string Utf8ToAnsi(std::string_view utf8);

// Whether the text is ASCII throughout, which Utf8ToAnsi leaves as it is.
bool IsAscii(std::string_view text);

}  // namespace quillon
