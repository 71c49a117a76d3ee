#include "lineops/fingerprint_scanner.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <numeric>

namespace quillon {

namespace {

constexpr int kGroups = 8;
constexpr size_t kFingerprint = 4;

// Both filters count candidates with popcnt (the compiler's choice, allowed by
// the AVX2 target), so it is checked with the vector features.
bool HasAvx512Vbmi() {
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
         __builtin_cpu_supports("avx512vbmi") != 0 && __builtin_cpu_supports("popcnt") != 0;
}

// Appends start + i for every set bit i of bits; out has room for two
// entries more than it is given. A step of web addresses lets one or two
// positions through, seldom more: the first two are written without asking
// how many there are (an entry past the real ones is written over later),
// so the usual step has no branch on its count. Measured on the 1 GiB sample,
// `many` with 30 masks, sampled twice each way: the filter's CPU time 0.21 ->
// 0.11 s.
inline size_t AppendBits(uint64_t bits, uint32_t start, uint32_t* out, size_t count) {
  // bits | kTop has the lowest set bit of bits, or bit 63 when bits is 0.
  constexpr uint64_t kTop = uint64_t{1} << 63;
  const auto found = static_cast<size_t>(std::popcount(bits));
  out[count] = start + static_cast<uint32_t>(std::countr_zero(bits | kTop));
  bits &= bits - 1;
  out[count + 1] = start + static_cast<uint32_t>(std::countr_zero(bits | kTop));
  bits &= bits - 1;
  for (size_t at = count + 2; bits != 0; bits &= bits - 1) {
    out[at++] = start + static_cast<uint32_t>(std::countr_zero(bits));
  }
  return count + found;
}

#define QUILLON_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define QUILLON_AVX2 __attribute__((target("avx2")))

// For each fingerprint position, the groups allowed by each of the 256 byte
// values, as four registers of 64 entries.
struct TablesVbmi {
  __m512i quarter[kFingerprint][4];
};

// Whole bytes are looked up (64 at a time, in 128-entry halves); with no
// allowed byte of 128 or more, the upper half is skipped and reads as none.
template <bool kHighBytes>
QUILLON_VBMI inline uint64_t FilterVbmi(const unsigned char* p, const TablesVbmi& t) {
  __m512i groups = _mm512_set1_epi8(-1);
  for (size_t i = 0; i < kFingerprint; ++i) {
    const __m512i bytes = _mm512_loadu_si512(p + i);
    const __mmask64 high = _mm512_movepi8_mask(bytes);
    __m512i allowed;
    if constexpr (kHighBytes) {
      allowed = _mm512_mask_blend_epi8(
          high, _mm512_permutex2var_epi8(t.quarter[i][0], bytes, t.quarter[i][1]),
          _mm512_permutex2var_epi8(t.quarter[i][2], bytes, t.quarter[i][3]));
    } else {
      allowed = _mm512_maskz_permutex2var_epi8(~high, t.quarter[i][0], bytes, t.quarter[i][1]);
    }
    groups = _mm512_and_si512(groups, allowed);
  }
  return _mm512_test_epi8_mask(groups, groups);
}

// Positions [from, to) of data, where data holds at least to + 3 readable bytes.
template <bool kHighBytes>
QUILLON_VBMI size_t FindVbmi(const unsigned char* data, size_t from, size_t to,
                             const unsigned char (*byteGroups)[256], uint32_t* out, size_t count,
                             size_t base) {
  TablesVbmi t;
  for (size_t i = 0; i < kFingerprint; ++i) {
    for (size_t q = 0; q < 4; ++q) t.quarter[i][q] = _mm512_load_si512(byteGroups[i] + 64 * q);
  }
  size_t pos = from;
  for (; pos + 64 <= to; pos += 64) {
    count = AppendBits(FilterVbmi<kHighBytes>(data + pos, t), static_cast<uint32_t>(pos - base),
                       out, count);
  }
  if (pos < to) {
    const uint64_t keep = (uint64_t{1} << (to - pos)) - 1;
    count = AppendBits(FilterVbmi<kHighBytes>(data + pos, t) & keep,
                       static_cast<uint32_t>(pos - base), out, count);
  }
  return count;
}

struct Tables256 {
  __m256i low[kFingerprint];
  __m256i high[kFingerprint];
};

QUILLON_AVX2 inline uint32_t Filter32(const unsigned char* p, const Tables256& t) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i groups = _mm256_set1_epi8(-1);
  for (size_t i = 0; i < kFingerprint; ++i) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i low = _mm256_shuffle_epi8(t.low[i], _mm256_and_si256(bytes, nibble));
    const __m256i high =
        _mm256_shuffle_epi8(t.high[i], _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
    groups = _mm256_and_si256(groups, _mm256_and_si256(low, high));
  }
  const __m256i none = _mm256_cmpeq_epi8(groups, _mm256_setzero_si256());
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(none));
}

QUILLON_AVX2 size_t FindAvx2(const unsigned char* data, size_t from, size_t to,
                             const unsigned char (*low)[32], const unsigned char (*high)[32],
                             uint32_t* out, size_t count, size_t base) {
  Tables256 t;
  for (size_t i = 0; i < kFingerprint; ++i) {
    t.low[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(low[i]));
    t.high[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(high[i]));
  }
  size_t pos = from;
  for (; pos + 32 <= to; pos += 32) {
    count = AppendBits(Filter32(data + pos, t), static_cast<uint32_t>(pos - base), out, count);
  }
  if (pos < to) {
    const uint64_t keep = (uint64_t{1} << (to - pos)) - 1;
    count =
        AppendBits(Filter32(data + pos, t) & keep, static_cast<uint32_t>(pos - base), out, count);
  }
  return count;
}

}  // namespace

bool FingerprintScanner::Supported() {
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
}

FingerprintScanner::FingerprintScanner(const LiteralList& literals, Width width)
    : literals_(literals.begin(), literals.end()),
      vbmi_(width == Width::kWidest && HasAvx512Vbmi()) {
  // Literals filed by key length (1..4), then by key, so that each key's
  // literals form one run of entries.
  struct Filed {
    uint32_t keyLength;
    uint32_t key;
    uint32_t id;
  };
  std::vector<Filed> filed;
  for (size_t i = 0; i < literals_.size(); ++i) {
    const std::string& literal = literals_[i];
    if (literal.empty()) continue;
    const auto keyLength = static_cast<uint32_t>(std::min<size_t>(literal.size(), 4));
    uint32_t key = 0;
    std::memcpy(&key, literal.data(), keyLength);
    filed.push_back({keyLength, key, static_cast<uint32_t>(i)});
    if (keyLength < 4) shortLengths_ |= 1u << keyLength;
  }
  std::stable_sort(filed.begin(), filed.end(), [](const Filed& a, const Filed& b) {
    return a.keyLength != b.keyLength ? a.keyLength < b.keyLength : a.key < b.key;
  });
  for (const Filed& f : filed) {
    const std::string& literal = literals_[f.id];
    Entry entry{f.id, static_cast<uint32_t>(literal.size()), 0, 0, literal.data() + f.keyLength};
    if (literal.size() > 4) {
      const size_t next = std::min<size_t>(literal.size() - 4, 8);
      std::memcpy(&entry.next8, entry.rest, next);
      entry.next8Mask = next == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * next)) - 1;
    }
    entries_.push_back(entry);
  }

  for (uint32_t keyLength = 1; keyLength <= 4; ++keyLength) {
    size_t keys = 0;
    for (size_t e = 0; e < filed.size(); ++e) {
      if (filed[e].keyLength == keyLength &&
          (e == 0 || filed[e - 1].keyLength != keyLength || filed[e - 1].key != filed[e].key)) {
        ++keys;
      }
    }
    if (keys == 0) continue;
    Table& table = tables_[keyLength];
    int bits = 1;
    while ((size_t{1} << bits) < keys * 4) ++bits;
    table.slots.resize(size_t{1} << bits);
    table.mask = static_cast<uint32_t>(table.slots.size() - 1);
    table.shift = 32 - bits;
    for (size_t e = 0; e < filed.size(); ++e) {
      if (filed[e].keyLength != keyLength) continue;
      if (e > 0 && filed[e - 1].keyLength == keyLength && filed[e - 1].key == filed[e].key) {
        continue;
      }
      uint32_t count = 0;
      while (e + count < filed.size() && filed[e + count].keyLength == keyLength &&
             filed[e + count].key == filed[e].key) {
        ++count;
      }
      uint32_t at = table.Home(filed[e].key);
      while (table.slots[at].count != 0) at = (at + 1) & table.mask;
      table.slots[at] = {filed[e].key, static_cast<uint32_t>(e), count};
    }
  }

  // Groups for the filter: literals in order of their first bytes, cut into
  // eight runs, so that the literals of a run share most of their bytes and
  // few other positions pass.
  std::vector<uint32_t> order(filed.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return literals_[filed[a].id].compare(0, kFingerprint, literals_[filed[b].id], 0,
                                          kFingerprint) < 0;
  });
  const size_t perGroup = (order.size() + kGroups - 1) / kGroups;
  for (size_t n = 0; n < order.size(); ++n) {
    const std::string& literal = literals_[filed[order[n]].id];
    const auto bit = static_cast<unsigned char>(1u << (n / perGroup));
    for (size_t i = 0; i < kFingerprint; ++i) {
      for (int value = 0; value < 256; ++value) {
        // Past the literal's end any byte will do.
        if (i >= literal.size() || static_cast<unsigned char>(literal[i]) == value) {
          byteGroups_[i][value] |= bit;
          if (value >= 128) highBytes_ = true;
        }
      }
      for (int value = 0; value < 16; ++value) {
        const bool lowFits =
            i >= literal.size() || (static_cast<unsigned char>(literal[i]) & 0x0F) == value;
        const bool highFits =
            i >= literal.size() || (static_cast<unsigned char>(literal[i]) >> 4) == value;
        for (int lane = 0; lane < 2; ++lane) {
          if (lowFits) low_[i][lane * 16 + value] |= bit;
          if (highFits) high_[i][lane * 16 + value] |= bit;
        }
      }
    }
  }
  candidates_.resize(kWindow + 2);  // see AppendBits
}

size_t FingerprintScanner::FindCandidates(const unsigned char* data, size_t size, size_t window,
                                          size_t length) {
  const size_t step = vbmi_ ? 64 : 32;
  auto find = [&](const unsigned char* bytes, size_t from, size_t to, size_t count, size_t base) {
    if (!vbmi_) return FindAvx2(bytes, from, to, low_, high_, candidates_.data(), count, base);
    if (highBytes_)
      return FindVbmi<true>(bytes, from, to, byteGroups_, candidates_.data(), count, base);
    return FindVbmi<false>(bytes, from, to, byteGroups_, candidates_.data(), count, base);
  };
  // Each step tests `step` positions and reads three bytes more. Steps whose
  // bytes lie inside the run read it directly; the last few positions of a
  // window, or of the run, are tested on a zero-padded copy.
  const size_t end = window + length;
  size_t steps = 0;
  if (size >= window + step + kFingerprint - 1) {
    steps = std::min(length / step, (size - window - (kFingerprint - 1)) / step);
  }
  const size_t direct = window + steps * step;
  size_t count = find(data, window, direct, 0, window);
  if (direct < end) {
    // end - direct < step + 3, so the copy takes at most two steps.
    alignas(64) unsigned char tail[3 * 64] = {};
    std::memcpy(tail, data + direct, std::min(size - direct, end - direct + kFingerprint - 1));
    const size_t before = count;
    count = find(tail, 0, end - direct, count, 0);
    for (size_t c = before; c < count; ++c) {
      candidates_[c] += static_cast<uint32_t>(direct - window);
    }
  }
  return count;
}

}  // namespace quillon
