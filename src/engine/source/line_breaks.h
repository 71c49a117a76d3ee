#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillon {

// The byte that ends the input where it stands (Ctrl+Z).
inline constexpr char kEndOfInput = 26;

// Bit i is set when byte i of p is CR, LF or byte 26; only the first `count`
// bytes (at most 64) are looked at. The fastest form this processor offers.
uint64_t LineBreakMask(const char* p, size_t count);

#if defined(__x86_64__)
// The LFs among 64 bytes, and the other bytes that break lines (CR, byte 26).
struct LineBreaks64 {
  uint64_t lf;
  uint64_t other;
};
__attribute__((target("avx512bw"))) inline LineBreaks64 FindLineBreaks64(__m512i bytes) {
  return {_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n')),
          _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r')) |
              _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kEndOfInput))};
}
#endif

}  // namespace quillon
