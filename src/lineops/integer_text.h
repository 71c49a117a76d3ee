#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon {

// An optionally signed decimal integer in the signed 32-bit range, nothing else
// (no blanks, no other bases). Empty text is not a number.
std::optional<int32_t> ParseInt32(std::string_view text);

// ParseInt32, raising CommandError("\"text\" is an invalid integer") on failure.
int32_t StrToInt(std::string_view text);

}  // namespace quillon
