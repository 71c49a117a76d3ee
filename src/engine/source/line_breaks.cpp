/*
 * Finds line-breaking bytes in blocks of up to 64, with AVX-512, AVX2 or a plain loop. The form is
 * chosen once at start-up from what the processor supports, and LineBreakMask calls it through a
 * pointer.
 */
#include "engine/source/line_breaks.h"

namespace quillon {

namespace {

uint64_t ScalarMask(const char* p, size_t count) {
  uint64_t mask = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = p[i];
    // The five bytes "ab\nc\r" set bits 2 and 4, which gives 20.
    if (c == '\n' || c == '\r' || c == kEndOfInput) mask |= uint64_t{1} << i;
  }
  return mask;
}

#if defined(__x86_64__)
__attribute__((target("avx512bw"))) uint64_t Avx512Mask(const char* p, size_t count) {
  // Shifting by 64 would be undefined, so a full block has its own case. A count of 3 gives binary
  // 111, and the masked load leaves the bytes beyond it unread.
  const __mmask64 valid = count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
  const LineBreaks64 breaks = FindLineBreaks64(_mm512_maskz_loadu_epi8(valid, p));
  return (breaks.lf | breaks.other) & valid;
}

__attribute__((target("avx2"))) uint32_t Avx2Half(const char* p) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hits =
      _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')),
                                      _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r'))),
                      _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kEndOfInput)));
  // Without the unsigned cast, a hit in byte 31 would spread over the upper half when widened to
  // 64 bits.
  return static_cast<uint32_t>(_mm256_movemask_epi8(hits));
}

__attribute__((target("avx2"))) uint64_t Avx2Mask(const char* p, size_t count) {
  // The two 32-byte loads would read past a shorter block.
  if (count < 64) return ScalarMask(p, count);
  return Avx2Half(p) | (uint64_t{Avx2Half(p + 32)} << 32);
}
#endif

using MaskFunction = uint64_t (*)(const char*, size_t);

MaskFunction ChooseMaskFunction() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return Avx512Mask;
  if (__builtin_cpu_supports("avx2")) return Avx2Mask;
#endif
  return ScalarMask;
}

const MaskFunction kMaskFunction = ChooseMaskFunction();

}  // namespace

uint64_t LineBreakMask(const char* p, size_t count) {
  return kMaskFunction(p, count);
}

}  // namespace quillon
