#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon {

// Bit i is set when byte i of p is CR, LF or byte 26; only the first `count`
// bytes (at most 64) are looked at. The fastest form this processor offers.
uint64_t LineBreakMask(const char* p, size_t count);

}  // namespace quillon
