#include "lineops/prepare_rule.h"

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "lineops/errors.h"
#include "lineops/utf8_char.h"

namespace quillon {
namespace {

constexpr size_t kSettingLength = 5;

// The n-th (n >= 1) occurrence of `c` counted from the start, or nullptr.
const char* FindNthFromStartPlain(const char* begin, size_t size, unsigned char c, unsigned n) {
  const char* end = begin + size;
  const char* hit = nullptr;
  for (const char* from = begin; n > 0; --n, from = hit + 1) {
    hit = static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
    if (hit == nullptr) return nullptr;
  }
  return hit;
}

// The n-th (n >= 1) occurrence of `c` counted from the end, or nullptr.
const char* FindNthFromEndPlain(const char* begin, size_t size, unsigned char c, unsigned n) {
  const char* hit = begin + size;
  for (; n > 0; --n) {
    hit = static_cast<const char*>(memrchr(begin, c, static_cast<size_t>(hit - begin)));
    if (hit == nullptr) return nullptr;
  }
  return hit;
}

#if defined(__x86_64__)
// 64 bytes at a time: the occurrences as a bit mask, the n-th of them picked
// out of the mask with pdep. One step for most lines, where memchr takes one
// call per occurrence.
__attribute__((target("avx512bw,bmi2"))) uint64_t Occurrences(const char* p, size_t count,
                                                              unsigned char c) {
  const __mmask64 valid = count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
  const __m512i bytes = _mm512_maskz_loadu_epi8(valid, p);
  return _mm512_mask_cmpeq_epi8_mask(valid, bytes, _mm512_set1_epi8(static_cast<char>(c)));
}

__attribute__((target("avx512bw,bmi2"))) const char* FindNthFromStartWide(const char* begin,
                                                                          size_t size,
                                                                          unsigned char c,
                                                                          unsigned n) {
  for (size_t at = 0; at < size; at += 64) {
    const uint64_t hits = Occurrences(begin + at, std::min<size_t>(64, size - at), c);
    const unsigned count = static_cast<unsigned>(__builtin_popcountll(hits));
    if (count >= n) return begin + at + __builtin_ctzll(_pdep_u64(uint64_t{1} << (n - 1), hits));
    n -= count;
  }
  return nullptr;
}

__attribute__((target("avx512bw,bmi2"))) const char* FindNthFromEndWide(const char* begin,
                                                                        size_t size,
                                                                        unsigned char c,
                                                                        unsigned n) {
  for (size_t end = size; end > 0;) {
    const size_t start = end >= 64 ? end - 64 : 0;
    const uint64_t hits = Occurrences(begin + start, end - start, c);
    const unsigned count = static_cast<unsigned>(__builtin_popcountll(hits));
    if (count >= n) {
      return begin + start + __builtin_ctzll(_pdep_u64(uint64_t{1} << (count - n), hits));
    }
    n -= count;
    end = start;
  }
  return nullptr;
}
#endif

using FindFunction = const char* (*)(const char*, size_t, unsigned char, unsigned);

struct FindFunctions {
  FindFunction fromStart = FindNthFromStartPlain;
  FindFunction fromEnd = FindNthFromEndPlain;
};

FindFunctions ChooseFindFunctions() {
  FindFunctions functions;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt")) {
    functions.fromStart = FindNthFromStartWide;
    functions.fromEnd = FindNthFromEndWide;
  }
#endif
  return functions;
}

const FindFunctions kFind = ChooseFindFunctions();

// The character of `text` that holds the byte at `pos`: the whole of a well-formed UTF-8
// character, so that a message quoting it never shows half of one, or else the byte alone.
std::string_view CharacterAt(std::string_view text, size_t pos) {
  size_t start = pos;
  while (start > 0 && pos - start < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  const std::string_view character = text.substr(start, Utf8CharLength(text, start));
  if (start + character.size() > pos && DecodeUtf8Char(character) >= 0) return character;
  return text.substr(pos, 1);
}

// Position 2 holds the occurrence, a single decimal digit.
uint8_t ParseOccurrence(std::string_view setting) {
  const char digit = setting[1];
  if (digit >= '0' && digit <= '9') return static_cast<uint8_t>(digit - '0');
  throw CommandError(InvalidIntegerMessage(CharacterAt(setting, 1)));
}

}  // namespace

PrepareRule ParsePrepareRule(std::string_view setting) {
  // The occurrence digit is checked first so that a bad digit is reported as such even in a
  // short setting.
  uint8_t occurrence = 0;
  if (setting.size() >= 2) occurrence = ParseOccurrence(setting);
  if (setting.size() < kSettingLength) {
    throw CommandError("The prepare setting \"" + std::string(setting) +
                       "\" is too short: it needs five characters, such as /3010.");
  }
  PrepareRule rule;
  rule.searchChar = static_cast<uint8_t>(setting[0]);
  rule.occurrence = occurrence;
  rule.fromEnd = setting[2] != '0';
  rule.returnSide = setting[3] != '0';
  rule.includeChar = setting[4] != '0';
  return rule;
}

// Counting from the end is the mirror image of counting from the start, so instead of reversing
// the line the found byte is located with a backward scan and the side is swapped: the part
// before the byte is kept when exactly one of `returnSide` and `fromEnd` is set.
std::string_view PrepareLine(std::string_view line, const PrepareRule& rule) {
  if (rule.occurrence == 0 || line.empty()) return {};
  const char* found =
      rule.fromEnd ? kFind.fromEnd(line.data(), line.size(), rule.searchChar, rule.occurrence)
                   : kFind.fromStart(line.data(), line.size(), rule.searchChar, rule.occurrence);
  if (found == nullptr) return {};
  const size_t position = static_cast<size_t>(found - line.data());
  if (rule.returnSide != rule.fromEnd) return line.substr(0, position + (rule.includeChar ? 1 : 0));
  return line.substr(position + (rule.includeChar ? 0 : 1));
}

}  // namespace quillon
