#include "lineops/gram_scanner.h"

// GCC 12 reports the deliberately undefined vectors inside its own AVX-512
// intrinsics as used uninitialised once they are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace quillon {

namespace {

// The second filter: bits of its table per n-gram filed (two of them set per
// n-gram), and the most it may hold (bytes), so that it stays in the cache.
// Not measured apart: it only sees the positions that passed the first.
constexpr size_t kBitsPerGram = 32;
constexpr size_t kMostTableBytes = size_t{1} << 20;
// Counters of how many literals hold an n-gram (hashed, so an estimate):
// about one per n-gram counted, at most this many (512 KiB, so that counting
// stays in the cache); of long lists every k-th literal is counted, about
// kMostCounted n-grams in all. 1,000,000 host names, every n-gram counted in
// 2^22 one-byte counters: 4.7 s of CPU time for the two scanners of a pass,
// nearly all of it waiting for memory.
constexpr size_t kMostCounters = size_t{1} << 18;
constexpr size_t kMostCounted = size_t{1} << 20;

int Log2Ceil(size_t n) {
  return n <= 1 ? 0 : std::bit_width(n - 1);
}

// Bits of the first filter's table per n-gram (one set per n-gram), and the
// most it may hold (bytes). Scanning 64 MB of the benchmark sample for its
// 5,000 and 100,000 most frequent host names (CPU time, busy machine, GB/s):
// 32 bits and 512 KiB 0.77 and 0.32; 128 bits and 512 KiB 0.76 and 0.32;
// 128 bits and 1 MiB 0.71 and 0.24; 64 bits and 2 MiB 0.86 and 0.28. The
// same with the first filter in plain code instead of AVX-512: 0.45 and
// 0.22. One length of long n-gram for all (the shortest literal's, so one
// hash a position instead of an 8-byte one and a 4-byte one for the
// literals of 5 to 7 bytes): 5,000 host names 0.50 -> 0.77.
constexpr size_t kCoarseBitsPerGram = 32;
constexpr size_t kMostCoarseBytes = size_t{1} << 19;

bool HasAvx512Vbmi() {
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
         __builtin_cpu_supports("avx512vbmi") != 0;
}
bool HasAvx2() {
  return __builtin_cpu_supports("avx2") != 0;
}

#define QUILLON_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define QUILLON_AVX2 __attribute__((target("avx2")))

// Lanes of the first filter: 32-bit hashes of the n-grams at the positions
// of a vector, tested against the bit table; a bit per position that passes.
struct CoarseKeys {
  uint32_t highMask;
  uint32_t low;
  uint32_t high;
  uint32_t shortKey;
  uint32_t shortHighMask;
  uint32_t shortHigh;
  int shift;
};

QUILLON_VBMI inline uint64_t TestVbmi(__m512i hash, const uint32_t* table, int shift) {
  const __m512i index = _mm512_srlv_epi32(hash, _mm512_set1_epi32(shift));
  const __m512i words = _mm512_i32gather_epi32(_mm512_srli_epi32(index, 5), table, 4);
  const __m512i bit = _mm512_srlv_epi32(words, _mm512_and_si512(index, _mm512_set1_epi32(31)));
  return _mm512_test_epi32_mask(bit, _mm512_set1_epi32(1));
}

QUILLON_AVX2 inline uint64_t TestAvx2(__m256i hash, const uint32_t* table, int shift) {
  const __m256i index = _mm256_srlv_epi32(hash, _mm256_set1_epi32(shift));
  const __m256i words =
      _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(table),
                                  _mm256_srli_epi32(index, 5), _mm256_set1_epi32(-1), 4);
  const __m256i bit = _mm256_srlv_epi32(words, _mm256_and_si256(index, _mm256_set1_epi32(31)));
  const __m256i set = _mm256_slli_epi32(bit, 31);
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(set)));
}

template <bool kLong, bool kShort>
QUILLON_AVX2 inline void CoarseAvx2(const unsigned char* at, const uint32_t* table,
                                    const CoarseKeys& keys, const __m256i& lowIndex,
                                    const __m256i& highIndex, uint64_t& longBits,
                                    uint64_t& shortBits, int shift) {
  // 8 positions: each 128-bit half holds bytes [0, 16) from `at`, and the
  // shuffles pick bytes [i, i + 4) and [i + 4, i + 8) of position i.
  const __m256i bytes =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
  const __m256i low = _mm256_shuffle_epi8(bytes, lowIndex);
  const __m256i allHigh = _mm256_shuffle_epi8(bytes, highIndex);
  if constexpr (kLong) {
    const __m256i high =
        _mm256_and_si256(allHigh, _mm256_set1_epi32(static_cast<int>(keys.highMask)));
    const __m256i hash =
        _mm256_xor_si256(_mm256_mullo_epi32(low, _mm256_set1_epi32(static_cast<int>(keys.low))),
                         _mm256_mullo_epi32(high, _mm256_set1_epi32(static_cast<int>(keys.high))));
    longBits |= TestAvx2(hash, table, keys.shift) << shift;
  }
  if constexpr (kShort) {
    const __m256i high =
        _mm256_and_si256(allHigh, _mm256_set1_epi32(static_cast<int>(keys.shortHighMask)));
    const __m256i hash = _mm256_xor_si256(
        _mm256_mullo_epi32(low, _mm256_set1_epi32(static_cast<int>(keys.shortKey))),
        _mm256_mullo_epi32(high, _mm256_set1_epi32(static_cast<int>(keys.shortHigh))));
    shortBits |= TestAvx2(hash, table, keys.shift) << shift;
  }
}

}  // namespace

namespace {

uint64_t LoadWord(const unsigned char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Calls each(offset, gram) for every n-gram of `length` bytes (4 to 8) of a
// literal at least that long, in order of offset, each n-gram as its bytes
// in a word with zeros after them (as a copy of them into a zeroed word
// gives). Whole words are loaded and cut, not each n-gram copied apart: a
// copy of a length known only at run time is a call of its own, and a
// million host names hold some 15 million n-grams.
template <typename Each>
inline void ForEachGram(const std::string_view literal, size_t length, uint64_t mask, Each&& each) {
  const auto* data = reinterpret_cast<const unsigned char*>(literal.data());
  const size_t size = literal.size();
  const size_t last = size - length;
  if (size >= sizeof(uint64_t)) {
    size_t offset = 0;
    for (; offset + sizeof(uint64_t) <= size; ++offset)
      each(offset, LoadWord(data + offset) & mask);
    // The last n-grams, of fewer than 8 bytes, from the literal's last 8.
    const uint64_t end = LoadWord(data + size - sizeof(uint64_t));
    for (; offset <= last; ++offset) {
      each(offset, (end >> (8 * (offset + sizeof(uint64_t) - size))) & mask);
    }
    return;
  }
  // 4 to 7 bytes: two 4-byte loads that overlap make the whole literal.
  uint32_t low;
  uint32_t high;
  std::memcpy(&low, data, sizeof low);
  std::memcpy(&high, data + size - sizeof high, sizeof high);
  const uint64_t word = low | (uint64_t{high} << (8 * (size - sizeof high)));
  for (size_t offset = 0; offset <= last; ++offset) each(offset, (word >> (8 * offset)) & mask);
}

// Literals whose hash-table slots are fetched ahead while the next ones'
// n-grams are chosen, so that the cache misses of many (the tables of a
// million names do not fit the cache) overlap. Choosing and grouping a
// million host names (CPU seconds): 0.15 s without fetching ahead, 0.075 s
// with 4, 16 or 64 literals ahead alike.
constexpr size_t kFileAhead = 16;

}  // namespace

GramScanner::GramScanner(const LiteralList& literals, Width width, size_t oneLengthUpTo) {
  if (width == Width::kWidest && HasAvx512Vbmi()) {
    vectors_ = Vectors::kVbmi;
  } else if (width == Width::kAvx2 && HasAvx2()) {
    vectors_ = Vectors::kAvx2;
  }
  // The long n-grams are as long as the shortest literal of five bytes or
  // more; in the longest lists 8 bytes, and the literals of 5 to 7 bytes get
  // 4-byte n-grams.
  if (literals.size() <= oneLengthUpTo) {
    for (const std::string_view literal : literals) {
      if (literal.size() > kShortGram) longGram_ = std::min(longGram_, literal.size());
    }
  }
  longMask_ = longGram_ == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * longGram_)) - 1;
  highMask_ = static_cast<uint32_t>(longMask_ >> 32);
  // The short n-grams are as long as the shortest literal too short for the
  // long ones.
  size_t shortest = longGram_;
  for (const std::string_view literal : literals) {
    if (literal.size() >= kShortGram) shortest = std::min(shortest, literal.size());
  }
  if (shortest < longGram_) shortGram_ = shortest;
  shortMask_ = (uint64_t{1} << (8 * shortGram_)) - 1;
  shortHighMask_ = static_cast<uint32_t>(shortMask_ >> 32);
  const size_t gramLengths[2] = {longGram_, shortGram_};
  const uint64_t gramMasks[2] = {longMask_, shortMask_};
  auto kindOf = [&](std::string_view literal) {
    return literal.size() >= longGram_ ? kLong : kShort;
  };

  // The literals filed, in order of id, each with the offset of its n-gram
  // and the slot of that n-gram in the hash table of its kind. The kind
  // follows from the literal's length.
  struct Filed {
    uint32_t id;
    uint32_t offset;
    uint32_t slot;
  };
  std::vector<Filed, LargeTableAllocator<Filed>> filed;
  filed.reserve(literals.size());
  size_t windows = 0;
  size_t poolBytes = 0;
  size_t filedOfKind[2] = {0, 0};
  for (size_t id = 0; id < literals.size(); ++id) {
    const std::string_view literal = literals[id];
    if (literal.size() < kShortGram) continue;
    if (literal.size() >= UINT32_MAX) throw std::length_error("literal too long");
    const Kind kind = kindOf(literal);
    windows += literal.size() - gramLengths[kind] + 1;
    poolBytes += literal.size();
    ++filedOfKind[kind];
    filed.push_back({static_cast<uint32_t>(id), 0, 0});
  }
  if (filed.empty()) return;
  if (filed.size() >= UINT32_MAX / 2) throw std::length_error("too many literals");
  const size_t arenaBytes = poolBytes + filed.size() * sizeof(Header);
  if (arenaBytes >= UINT32_MAX) throw std::length_error("too many literal bytes");
  auto tables = std::make_shared<Tables>();

  // How many literals hold each n-gram, estimated in saturating counters.
  const size_t every = (windows + kMostCounted - 1) / kMostCounted;
  const int counterBits = std::min(Log2Ceil(windows / every), Log2Ceil(kMostCounters));
  std::vector<uint16_t> counts(size_t{1} << counterBits);
  const int counterShift = 64 - counterBits;
  auto counterOf = [&](uint64_t hash) -> uint16_t& {
    return counts[counterBits == 0 ? 0 : hash >> counterShift];
  };
  for (size_t n = 0; n < filed.size(); n += every) {
    // The bytes of the next literal counted, and the view of the one
    // after: a million names, every 10th counted, 0.014 -> 0.010 s.
    if (n + 2 * every < filed.size())
      __builtin_prefetch(literals.begin() + filed[n + 2 * every].id);
    if (n + every < filed.size()) __builtin_prefetch(literals[filed[n + every].id].data());
    const std::string_view literal = literals[filed[n].id];
    const Kind kind = kindOf(literal);
    ForEachGram(literal, gramLengths[kind], gramMasks[kind], [&](size_t, uint64_t gram) {
      uint16_t& count = counterOf(Hash(gram, kind));
      if (count < UINT16_MAX) ++count;
    });
  }

  // Each literal under its rarest n-gram (of equally rare ones the first),
  // grouped by n-gram in a hash table of each kind. A slot sums the bytes of
  // its literals in `at`, so that the groups can be laid out in the arena
  // without sorting. Like the scan's tables it has two slots or more for
  // each n-gram: it starts with room for half as many n-grams as literals
  // and doubles when that fills. Lists of host names share their rarest
  // n-grams about that much (1,000,000 names: fewer than 524,288 n-grams);
  // starting with room for all of them, to move them to a table half as
  // large at the end, prepared that list in 0.19 s of CPU time instead of
  // 0.16 s (median of 5, shared machine).
  using SlotTable = std::vector<Slot, LargeTableAllocator<Slot>>;
  SlotTable groups[2];
  int groupBits[2] = {0, 0};
  size_t grams[2] = {0, 0};
  // Moves the n-grams of one kind to a table of 2^bits slots; the slots of
  // the literals [0, filedBefore) follow them (each old slot's `at` tells
  // its new place).
  auto moveGroups = [&](int kind, int bits, size_t filedBefore) {
    SlotTable moved(size_t{1} << bits);
    const size_t mask = moved.size() - 1;
    for (Slot& group : groups[kind]) {
      if (group.count == 0) continue;
      size_t at = Hash(group.key, static_cast<Kind>(kind)) >> (64 - bits);
      while (moved[at].count != 0) at = (at + 1) & mask;
      moved[at] = group;
      group.at = static_cast<uint32_t>(at);
    }
    for (size_t n = 0; n < filedBefore; ++n) {
      Filed& f = filed[n];
      if (kindOf(literals[f.id]) == kind) f.slot = groups[kind][f.slot].at;
    }
    groups[kind] = std::move(moved);
    groupBits[kind] = bits;
  };
  for (int kind = kLong; kind <= kShort; ++kind) {
    if (filedOfKind[kind] == 0) continue;
    groupBits[kind] = std::max(1, Log2Ceil(filedOfKind[kind]));
    groups[kind].assign(size_t{1} << groupBits[kind], Slot{});
  }
  struct Chosen {
    uint64_t gram;
    uint64_t hash;
    size_t n;
  };
  Chosen ahead[kFileAhead];
  auto file = [&](const Chosen& chosen) {
    const std::string_view literal = literals[filed[chosen.n].id];
    const Kind kind = kindOf(literal);
    SlotTable& table = groups[kind];
    const size_t mask = table.size() - 1;
    size_t at = chosen.hash >> (64 - groupBits[kind]);
    while (table[at].count != 0 && table[at].key != chosen.gram) at = (at + 1) & mask;
    Slot& slot = table[at];
    const bool added = slot.count == 0;
    if (added) slot.key = chosen.gram;
    ++slot.count;
    slot.at += static_cast<uint32_t>(sizeof(Header) + literal.size());
    filed[chosen.n].slot = static_cast<uint32_t>(at);
    if (added && ++grams[kind] * 2 > table.size()) {
      moveGroups(kind, groupBits[kind] + 1, chosen.n + 1);
    }
  };
  for (size_t n = 0; n < filed.size(); ++n) {
    Filed& f = filed[n];
    const std::string_view literal = literals[f.id];
    const Kind kind = kindOf(literal);
    unsigned fewest = UINT16_MAX + 1;
    uint64_t rarest = 0;
    ForEachGram(literal, gramLengths[kind], gramMasks[kind], [&](size_t offset, uint64_t gram) {
      const unsigned count = counterOf(Hash(gram, kind));
      if (count < fewest) {
        fewest = count;
        rarest = gram;
        f.offset = static_cast<uint32_t>(offset);
      }
    });
    Chosen& chosen = ahead[n % kFileAhead];
    if (n >= kFileAhead) file(chosen);
    chosen = {rarest, Hash(rarest, kind), n};
    __builtin_prefetch(&groups[kind][chosen.hash >> (64 - groupBits[kind])]);
  }
  for (size_t n = filed.size() > kFileAhead ? filed.size() - kFileAhead : 0; n < filed.size();
       ++n) {
    file(ahead[n % kFileAhead]);
  }
  counts = {};
  kinds_ = grams[kShort] == 0 ? kLongOnly : grams[kLong] == 0 ? kShortOnly : kBoth;

  // The hash tables as the scan uses them: 2^k slots for n n-grams, where
  // 2^(k-1) < 2n <= 2^k; a table that the literals' n-grams filled less
  // moves to one of that size.
  for (int kind = kLong; kind <= kShort; ++kind) {
    if (grams[kind] == 0) continue;
    const int slotBits = std::max(1, Log2Ceil(grams[kind] * 2));
    if (slotBits != groupBits[kind]) moveGroups(kind, slotBits, filed.size());
    slotShift_[kind] = 64 - slotBits;
    tables->slots[kind] = std::move(groups[kind]);
  }

  // The arena: the groups in order of their slots, the literals of a group
  // in order of id. Each slot's `at` first becomes the end of its group,
  // then moves back over its literals as they are written, last id first.
  auto& arena = tables->arena;
  arena.resize(arenaBytes);
  uint32_t groupEnd = 0;
  for (auto& slots : tables->slots) {
    for (Slot& slot : slots) {
      groupEnd += slot.at;
      slot.at = groupEnd;
    }
  }
  for (size_t n = filed.size(); n-- > 0;) {
    if (n >= kFileAhead) {
      const Filed& next = filed[n - kFileAhead];
      __builtin_prefetch(&tables->slots[kindOf(literals[next.id])][next.slot]);
    }
    const Filed& f = filed[n];
    const std::string_view literal = literals[f.id];
    Slot& slot = tables->slots[kindOf(literal)][f.slot];
    const Header header{f.id, f.offset, static_cast<uint32_t>(literal.size())};
    slot.at -= static_cast<uint32_t>(sizeof header + literal.size());
    unsigned char* const record = arena.data() + slot.at;
    std::memcpy(record, &header, sizeof header);
    std::copy(literal.begin(), literal.end(), record + sizeof header);
  }
  filed = {};

  // The filters' bits of every n-gram filed.
  const size_t allGrams = grams[kLong] + grams[kShort];
  const int wordBits = std::clamp(Log2Ceil(allGrams * kBitsPerGram / 64), 6,
                                  Log2Ceil(kMostTableBytes / sizeof(uint64_t)));
  std::vector<uint64_t>& bits = tables->bits;
  bits.assign(size_t{1} << wordBits, 0);
  wordShift_ = 64 - wordBits;
  const int coarseBits =
      std::clamp(Log2Ceil(allGrams * kCoarseBitsPerGram), 5, Log2Ceil(kMostCoarseBytes * 8));
  std::vector<uint32_t>& coarseTable = tables->coarse;
  coarseTable.assign(size_t{1} << (coarseBits - 5), 0);
  coarseShift_ = 32 - coarseBits;
  for (int kind = kLong; kind <= kShort; ++kind) {
    for (const Slot& slot : tables->slots[kind]) {
      if (slot.count == 0) continue;
      const uint64_t gram = slot.key;
      const uint32_t coarse = CoarseHash(
          static_cast<uint32_t>(gram), static_cast<uint32_t>(gram >> 32), static_cast<Kind>(kind));
      coarseTable[(coarse >> coarseShift_) >> 5] |= uint32_t{1} << ((coarse >> coarseShift_) & 31);
      const uint64_t hash = Hash(gram, static_cast<Kind>(kind));
      bits[hash >> wordShift_] |=
          (uint64_t{1} << (hash & 63)) | (uint64_t{1} << ((hash >> 6) & 63));
    }
  }

  tables_ = std::move(tables);
  coarse_ = tables_->coarse.data();
  bits_ = tables_->bits.data();
  for (int kind = kLong; kind <= kShort; ++kind) {
    slots_[kind] = tables_->slots[kind].data();
    slotMask_[kind] = tables_->slots[kind].size() - 1;
  }
  arena_ = tables_->arena.data();
  candidates_.resize(2 * kWindow);
  located_.reserve(2 * kWindow);
}

std::unique_ptr<GramScanner> GramScanner::Twin() const {
  std::unique_ptr<GramScanner> twin(new GramScanner);
  twin->vectors_ = vectors_;
  twin->kinds_ = kinds_;
  twin->longGram_ = longGram_;
  twin->longMask_ = longMask_;
  twin->highMask_ = highMask_;
  twin->shortGram_ = shortGram_;
  twin->shortMask_ = shortMask_;
  twin->shortHighMask_ = shortHighMask_;
  twin->tables_ = tables_;
  twin->coarse_ = coarse_;
  twin->coarseShift_ = coarseShift_;
  twin->bits_ = bits_;
  twin->wordShift_ = wordShift_;
  for (int kind = kLong; kind <= kShort; ++kind) {
    twin->slots_[kind] = slots_[kind];
    twin->slotMask_[kind] = slotMask_[kind];
    twin->slotShift_[kind] = slotShift_[kind];
  }
  twin->arena_ = arena_;
  if (arena_ != nullptr) {
    twin->candidates_.resize(2 * kWindow);
    twin->located_.reserve(2 * kWindow);
  }
  return twin;
}

size_t GramScanner::bytesHeld() const {
  if (!tables_) return 0;
  return tables_->bits.size() * sizeof(uint64_t) +
         (tables_->slots[0].size() + tables_->slots[1].size()) * sizeof(Slot) +
         tables_->arena.size();
}

template <bool kWithLong, bool kWithShort>
size_t GramScanner::Filter(const unsigned char* data, size_t from, size_t to, size_t window,
                           size_t count) {
  for (size_t pos = from; pos < to; ++pos) {
    uint32_t low;
    uint32_t high;
    std::memcpy(&low, data + pos, 4);
    std::memcpy(&high, data + pos + 4, 4);
    if constexpr (kWithLong) {
      if (CoarsePasses(CoarseHash(low, high, kLong))) [[unlikely]] {
        Refine(data, pos, kLong, window, count);
      }
    }
    if constexpr (kWithShort) {
      if (CoarsePasses(CoarseHash(low, high, kShort))) [[unlikely]] {
        Refine(data, pos, kShort, window, count);
      }
    }
  }
  return count;
}

template <bool kWithLong, bool kWithShort>
QUILLON_VBMI size_t GramScanner::FilterVbmiOf(const unsigned char* data, size_t size, size_t window,
                                              size_t end, size_t& count) {
  alignas(64) unsigned char lowBytes[64];
  alignas(64) unsigned char highBytes[64];
  for (int i = 0; i < 64; ++i) {
    lowBytes[i] = static_cast<unsigned char>(i / 4 + i % 4);
    highBytes[i] = static_cast<unsigned char>(i / 4 + i % 4 + 4);
  }
  const __m512i lowIndex = _mm512_load_si512(lowBytes);
  const __m512i highIndex = _mm512_load_si512(highBytes);
  const __m512i highMask = _mm512_set1_epi32(static_cast<int>(highMask_));
  const __m512i lowKey = _mm512_set1_epi32(static_cast<int>(kCoarseLow));
  const __m512i highKey = _mm512_set1_epi32(static_cast<int>(kCoarseHigh));
  const __m512i shortKey = _mm512_set1_epi32(static_cast<int>(kCoarseShort));
  const __m512i shortHighMask = _mm512_set1_epi32(static_cast<int>(shortHighMask_));
  const __m512i shortHighKey = _mm512_set1_epi32(static_cast<int>(kCoarseShortHigh));
  // Candidate entries (offset in the window << 1 | kind) of the 16 lanes.
  const __m512i lanes =
      _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i step = _mm512_set1_epi32(32);
  const __m512i one = _mm512_set1_epi32(1);
  const int shift = coarseShift_;
  const uint32_t* const table = coarse_;
  // The positions that pass the first filter are packed, long and short
  // n-grams apart, without a branch (most steps of 64 positions have one that
  // passes, so a branch on it is mispredicted about every other step), then
  // refined into candidates_ in order of position. 64 MB of the sample against
  // 5,000 reversed host names (never found; thread CPU time): 0.047 -> 0.037 s.
  if (passed_[kLong].size() < kWindow + kCandidateSlack) {
    passed_[kLong].resize(kWindow + kCandidateSlack);
    passed_[kShort].resize(kWindow + kCandidateSlack);
  }
  uint32_t* const passedLong = passed_[kLong].data();
  uint32_t* const passedShort = passed_[kShort].data();
  size_t longCount = 0;
  size_t shortCount = 0;
  __m512i entry = lanes;
  // 16 positions a step, each reading 32 bytes.
  size_t pos = window;
  for (; pos + 16 <= end && pos + 32 <= size; pos += 16) {
    // Bytes [i, i + 4) and [i + 4, i + 8) of position i in lane i.
    const __m512i bytes =
        _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + pos)));
    const __m512i low = _mm512_permutexvar_epi8(lowIndex, bytes);
    const __m512i allHigh = _mm512_permutexvar_epi8(highIndex, bytes);
    if constexpr (kWithLong) {
      const __m512i high = _mm512_and_si512(allHigh, highMask);
      const __m512i hash =
          _mm512_xor_si512(_mm512_mullo_epi32(low, lowKey), _mm512_mullo_epi32(high, highKey));
      const auto pass = static_cast<__mmask16>(TestVbmi(hash, table, shift));
      _mm512_storeu_si512(passedLong + longCount, _mm512_maskz_compress_epi32(pass, entry));
      longCount += static_cast<size_t>(__builtin_popcount(pass));
    }
    if constexpr (kWithShort) {
      const __m512i hash = _mm512_xor_si512(
          _mm512_mullo_epi32(low, shortKey),
          _mm512_mullo_epi32(_mm512_and_si512(allHigh, shortHighMask), shortHighKey));
      const auto pass = static_cast<__mmask16>(TestVbmi(hash, table, shift));
      _mm512_storeu_si512(passedShort + shortCount,
                          _mm512_maskz_compress_epi32(pass, _mm512_or_si512(entry, one)));
      shortCount += static_cast<size_t>(__builtin_popcount(pass));
    }
    entry = _mm512_add_epi32(entry, step);
  }
  if constexpr (!kWithShort) {
    for (size_t i = 0; i < longCount; ++i) {
      Refine(data, window + (passedLong[i] >> 1), kLong, window, count);
    }
    return pos;
  }
  // Each kind refined in a loop without a branch, so that the lookups in the
  // second filter's table overlap; then merged in order of position, at one
  // position the long n-gram first, as the plain filter has them (a caller
  // that wants no more of a line relies on that order). 1,000,000 host names,
  // whose second table is larger than the cache, scanning 64 MB of the sample
  // (thread CPU time, least of 5 runs, quiet machine): refined while merging
  // 0.337 and 0.354 s, refined before merging 0.299 and 0.290 s.
  longCount = RefineKind(data, window, passedLong, longCount, kLong);
  shortCount = RefineKind(data, window, passedShort, shortCount, kShort);
  size_t l = 0;
  size_t r = 0;
  while (l < longCount || r < shortCount) {
    const bool takeLong = r == shortCount || (l < longCount && passedLong[l] < passedShort[r]);
    candidates_[count++] = takeLong ? passedLong[l++] : passedShort[r++];
  }
  return pos;
}

QUILLON_VBMI size_t GramScanner::FilterVbmi(const unsigned char* data, size_t size, size_t window,
                                            size_t end, size_t& count) {
  switch (kinds_) {
    case kBoth:
      return FilterVbmiOf<true, true>(data, size, window, end, count);
    case kLongOnly:
      return FilterVbmiOf<true, false>(data, size, window, end, count);
    case kShortOnly:
      break;
  }
  return FilterVbmiOf<false, true>(data, size, window, end, count);
}

QUILLON_AVX2 size_t GramScanner::FilterAvx2(const unsigned char* data, size_t size, size_t window,
                                            size_t end, size_t& count) {
  alignas(32) unsigned char lowBytes[32];
  alignas(32) unsigned char highBytes[32];
  for (int i = 0; i < 32; ++i) {
    lowBytes[i] = static_cast<unsigned char>(i / 4 + i % 4);
    highBytes[i] = static_cast<unsigned char>(i / 4 + i % 4 + 4);
  }
  const __m256i lowIndex = _mm256_load_si256(reinterpret_cast<const __m256i*>(lowBytes));
  const __m256i highIndex = _mm256_load_si256(reinterpret_cast<const __m256i*>(highBytes));
  const CoarseKeys keys{highMask_,      kCoarseLow,       kCoarseHigh, kCoarseShort,
                        shortHighMask_, kCoarseShortHigh, coarseShift_};
  const uint32_t* const table = coarse_;
  // 32 positions a step, 8 a vector, each reading 16 bytes.
  size_t pos = window;
  for (; pos + 32 <= end && pos + 24 + 16 <= size; pos += 32) {
    uint64_t longBits = 0;
    uint64_t shortBits = 0;
    for (int v = 0; v < 4; ++v) {
      switch (kinds_) {
        case kBoth:
          CoarseAvx2<true, true>(data + pos + 8 * v, table, keys, lowIndex, highIndex, longBits,
                                 shortBits, 8 * v);
          break;
        case kLongOnly:
          CoarseAvx2<true, false>(data + pos + 8 * v, table, keys, lowIndex, highIndex, longBits,
                                  shortBits, 8 * v);
          break;
        case kShortOnly:
          CoarseAvx2<false, true>(data + pos + 8 * v, table, keys, lowIndex, highIndex, longBits,
                                  shortBits, 8 * v);
          break;
      }
    }
    if ((longBits | shortBits) == 0) [[likely]]
      continue;
    for (uint64_t any = longBits | shortBits; any != 0; any &= any - 1) {
      const int i = __builtin_ctzll(any);
      if ((longBits >> i) & 1) Refine(data, pos + i, kLong, window, count);
      if ((shortBits >> i) & 1) Refine(data, pos + i, kShort, window, count);
    }
  }
  return pos;
}

size_t GramScanner::FindCandidates(const unsigned char* data, size_t size, size_t window,
                                   size_t length) {
  // Positions with 8 bytes after them are read in place; the last few
  // positions of the text, with 4 to 7 bytes after them, from a zero-padded
  // copy, for the short n-grams alone.
  const size_t end = window + length;
  size_t count = 0;
  size_t from = window;
  if (vectors_ == Vectors::kVbmi) {
    from = FilterVbmi(data, size, window, end, count);
  } else if (vectors_ == Vectors::kAvx2) {
    from = FilterAvx2(data, size, window, end, count);
  }
  const size_t direct = size >= kLongGram ? std::clamp(size - kLongGram + 1, from, end) : from;
  switch (kinds_) {
    case kBoth:
      count = Filter<true, true>(data, from, direct, window, count);
      break;
    case kLongOnly:
      count = Filter<true, false>(data, from, direct, window, count);
      break;
    case kShortOnly:
      count = Filter<false, true>(data, from, direct, window, count);
      break;
  }
  if (direct < end) count = FilterTail(data, size, direct, end, window, count);
  return count;
}

size_t GramScanner::FilterTail(const unsigned char* data, size_t size, size_t from, size_t to,
                               size_t window, size_t count) {
  // A zero-padded copy: the n-grams that fit before the end are tested.
  unsigned char tail[2 * kLongGram] = {};
  std::memcpy(tail, data + from, size - from);
  for (size_t pos = from; pos < to; ++pos) {
    const unsigned char* const at = tail + (pos - from);
    uint32_t low;
    uint32_t high;
    std::memcpy(&low, at, 4);
    std::memcpy(&high, at + 4, 4);
    const size_t room = size - pos;
    if (kinds_ != kShortOnly && room >= longGram_ && CoarsePasses(CoarseHash(low, high, kLong))) {
      Refine(tail, pos - from, kLong, window - from, count);
    }
    if (kinds_ != kLongOnly && room >= shortGram_ && CoarsePasses(CoarseHash(low, high, kShort))) {
      Refine(tail, pos - from, kShort, window - from, count);
    }
  }
  return count;
}

void GramScanner::Locate(const unsigned char* data, size_t size, size_t window, size_t passed) {
  located_.clear();
  const uint32_t* const candidates = candidates_.data();
  auto gramOf = [&](size_t pos, Kind kind) {
    return pos + sizeof(uint64_t) <= size ? GramOf8(data + pos, kind) : GramAt(data, pos, kind);
  };
  auto homeOf = [&](uint32_t candidate) {
    const auto kind = static_cast<Kind>(candidate & 1);
    return Home(gramOf(window + (candidate >> 1), kind), kind);
  };
  for (size_t c = 0; c < passed; ++c) {
    if (c + kAhead < passed) __builtin_prefetch(homeOf(candidates[c + kAhead]));
    const uint32_t candidate = candidates[c];
    const auto kind = static_cast<Kind>(candidate & 1);
    const size_t pos = window + (candidate >> 1);
    const uint64_t gram = gramOf(pos, kind);
    const Slot* const slots = slots_[kind];
    const size_t mask = slotMask_[kind];
    for (size_t at = static_cast<size_t>(Home(gram, kind) - slots);; at = (at + 1) & mask) {
      const Slot& slot = slots[at];
      if (slot.count == 0) break;
      if (slot.key != gram) continue;
      located_.push_back({candidate >> 1, slot.at, slot.count});
      break;
    }
  }
}

}  // namespace quillon
