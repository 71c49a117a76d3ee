#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lineops/large_table.h"
#include "lineops/literal_list.h"

namespace quillon {

// Finds many literals of four bytes or more at once, at a cost per byte of
// text that does not grow with their number (lists of thousands to millions
// of host names). Each literal is filed under one of its n-grams: of 8 bytes,
// or as many as the shortest literal of five bytes or more holds (the long
// ones); those too short for them, under n-grams as long as the shortest of
// them holds (the short ones, of 4 to 7 bytes); the one that the fewest literals of the list share
// (so not "www." or
// ".com" in a list of host names). At every position of the text the n-grams there are hashed and
// tested against a bit table of the literals' n-grams, small enough to stay in the cache; the few
// positions that pass are looked up in a hash table of the n-grams, and each literal filed under
// the one found is compared in full.
//
// Plain code that any x86-64 processor runs. Every occurrence of every
// literal is reported once, in order of the position of its n-gram (so in
// order of the line that holds it); each literal id is reported, also where
// several ids hold the same text. Literals shorter than four bytes are left
// out: the caller finds them otherwise.
class GramScanner {
 public:
  static constexpr size_t kShortGram = 4;
  static constexpr size_t kLongGram = 8;

  // The widest vectors this processor offers for the first filter (AVX-512
  // VBMI, else plain code), or AVX2, or plain code, so that every way can be
  // tested on one machine; a width the processor lacks falls back to plain
  // code. The AVX2 way agrees with the plain search on processors that have
  // AVX2, but not under qemu-x86_64 7.2's emulation of AVX2: until that is
  // understood, no processor takes it unless asked to.
  enum class Width { kWidest, kAvx2, kPlain };

  // Lists of up to this many literals take one length of long n-gram for all
  // their literals of five bytes or more, the shortest one's, so that one hash
  // a position serves them all (see kCoarseBitsPerGram in the source). Longer
  // lists take 8-byte n-grams: the sample's host names of a million share too
  // few of 6 bytes (217,186 for 1,000,000 names, a dozen literals compared
  // for each one found). Black and white on 256 MB, the shortest length
  // against 8 and 4 bytes (CPU seconds, shared 2-core machine): 5,000 names
  // 0.86 / 1.03, 20,000 1.08 / 1.25, 100,000 1.40 / 1.66, 1,000,000 6.6 / 5.7.
  // The literals of those lists shorter than 8 bytes take short n-grams as
  // long as the shortest of them: of a million host names, 3,886 have 6 or 7
  // bytes, and their 4-byte n-grams, common in text, cost as much as all the
  // rest (64 MB of the sample, thread CPU time: 0.34 s with them, 0.20 s
  // without; with 6-byte n-grams for them 0.27 s, least of 8 runs each).
  static constexpr size_t kOneGramLengthUpTo = 500000;

  explicit GramScanner(const LiteralList& literals, Width width = Width::kWidest,
                       size_t oneLengthUpTo = kOneGramLengthUpTo);
  GramScanner(const GramScanner&) = delete;
  GramScanner& operator=(const GramScanner&) = delete;

  // A scanner for another thread: it shares this one's tables, which no scan
  // changes, and has scratch space of its own, so that a long list is
  // prepared and held once however many threads scan with it.
  std::unique_ptr<GramScanner> Twin() const;

  // Calls onMatch(id, end) for every occurrence of every literal of four
  // bytes or more in bytes, where id is the literal's index and end the
  // offset just past it. Where onMatch returns an offset (size_t), nothing
  // that begins before it is wanted any more: occurrences found there may be
  // left out (a caller that needs one match a line returns the next line's
  // start); 0 wants everything still.
  template <typename OnMatch>
  void Scan(std::string_view bytes, OnMatch&& onMatch) {
    if (arena_ == nullptr) return;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t wantedFrom = 0;
    for (size_t window = 0; window < bytes.size(); window += kWindow) {
      const size_t length = std::min(kWindow, bytes.size() - window);
      const size_t passed = FindCandidates(data, bytes.size(), window, length);
      Locate(data, bytes.size(), window, passed);
      Confirm(data, bytes.size(), window, onMatch, wantedFrom);
    }
  }

  // Bytes held by its tables.
  size_t bytesHeld() const;

 private:
  enum Kind { kLong = 0, kShort = 1 };
  enum Kinds { kLongOnly, kShortOnly, kBoth };

  // Two filters: a first one of 32-bit hashes of the n-grams, vectors of
  // positions at a time, against a table of one bit per hash; the positions
  // that pass it are tested again with a 64-bit hash against a second table
  // of two bits per n-gram. The positions of a window that pass both are gathered first;
  // their n-grams are then looked up in the hash table with the next ones'
  // slots fetched ahead, and the literals found there compared with the next
  // ones' bytes fetched ahead: the cache misses of many positions overlap
  // instead of each one waiting for the last.
  // Both set by reasoning, not measured apart: a window's candidates (at
  // most two a position) fit the first-level cache's neighbourhood, and 8
  // lookups ahead cover a miss to memory at a few nanoseconds a candidate.
  // The two stages together against one probe a candidate as it was found
  // (no fetching ahead), whole blackwhite pass with 100,000 host names on
  // 256 MB: CPU time 3.28 -> 1.79 s.
  static constexpr size_t kWindow = size_t{16} << 10;
  static constexpr size_t kAhead = 8;
  // Room after the positions that passed the vector filter's first test: it
  // stores whole vectors of 16 entries, of which only those that passed count.
  static constexpr size_t kCandidateSlack = 16;

  GramScanner() = default;

  // Open addressing from an n-gram to its run of literals in arena_.
  struct Slot {
    uint64_t key = 0;
    uint32_t at = 0;     // where its literals begin in arena_
    uint32_t count = 0;  // 0: empty
  };
  // A literal in arena_: this header, then its bytes.
  struct Header {
    uint32_t id;
    uint32_t offset;  // of its n-gram in it
    uint32_t length;
  };
  // A position whose n-gram was found in the hash table, and where its
  // literals are.
  struct Located {
    uint32_t pos;  // in the window
    uint32_t at;
    uint32_t count;
  };

  static uint64_t Load8(const unsigned char* at) {
    uint64_t x;
    std::memcpy(&x, at, sizeof x);
    return x;
  }
  // The high and low halves of a 128-bit product, folded: every bit of the
  // n-gram reaches the low bits as well as the high ones.
  static uint64_t Hash(uint64_t gram, Kind kind) {
    const unsigned __int128 product =
        static_cast<unsigned __int128>(gram) * (kind == kLong ? kLongKey : kShortKey);
    return static_cast<uint64_t>(product >> 64) ^ static_cast<uint64_t>(product);
  }
  static constexpr uint64_t kLongKey = 0x9E3779B97F4A7C15u;
  static constexpr uint64_t kShortKey = 0xC2B2AE3D27D4EB4Fu;

  // Two bits of one 64-bit word of the bit table, both set for every n-gram
  // filed: one load a position.
  static bool Passes(const uint64_t* bits, int wordShift, uint64_t hash) {
    const uint64_t word = bits[hash >> wordShift];
    return ((word >> (hash & 63)) & (word >> ((hash >> 6) & 63)) & 1) != 0;
  }

  // Positions [window, window + length) that pass, as (offset << 1 | kind)
  // into candidates_; returns their number.
  size_t FindCandidates(const unsigned char* data, size_t size, size_t window, size_t length);
  // The last positions of the text, with fewer than 8 bytes after them.
  size_t FilterTail(const unsigned char* data, size_t size, size_t from, size_t to, size_t window,
                    size_t count);
  template <bool kWithLong, bool kWithShort>
  size_t Filter(const unsigned char* data, size_t from, size_t to, size_t window, size_t count);
  // The first filter's hashes and test, as the vector code computes them.
  static constexpr uint32_t kCoarseLow = 0x9E3779B1u;
  static constexpr uint32_t kCoarseHigh = 0x85EBCA77u;
  static constexpr uint32_t kCoarseShort = 0xC2B2AE3Du;
  static constexpr uint32_t kCoarseShortHigh = 0x27D4EB2Fu;
  // The first filter's hash of the n-gram of a kind whose first four bytes
  // are `low` and next four `high` (bytes past its length are masked off).
  uint32_t CoarseHash(uint32_t low, uint32_t high, Kind kind) const {
    return kind == kLong ? (low * kCoarseLow) ^ ((high & highMask_) * kCoarseHigh)
                         : (low * kCoarseShort) ^ ((high & shortHighMask_) * kCoarseShortHigh);
  }
  bool CoarsePasses(uint32_t hash) const {
    const uint32_t index = hash >> coarseShift_;
    return ((coarse_[index >> 5] >> (index & 31)) & 1) != 0;
  }
  // The second filter, for a position that passed the first; appends it.
  void Refine(const unsigned char* data, size_t pos, Kind kind, size_t window, size_t& count) {
    const uint64_t gram = GramOf8(data + pos, kind);
    candidates_[count] = static_cast<uint32_t>(pos - window) << 1 | kind;
    count += Passes(bits_, wordShift_, Hash(gram, kind)) ? 1 : 0;
  }
  // Keeps, in place and in order, the entries (offset in the window << 1 |
  // kind) of one kind that pass the second filter; returns how many.
  size_t RefineKind(const unsigned char* data, size_t window, uint32_t* entries, size_t count,
                    Kind kind) const {
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t entry = entries[i];
      const size_t pos = window + (entry >> 1);
      const uint64_t gram = GramOf8(data + pos, kind);
      entries[kept] = entry;
      kept += Passes(bits_, wordShift_, Hash(gram, kind)) ? 1 : 0;
    }
    return kept;
  }
  // The n-gram of a kind at a position with 8 readable bytes.
  uint64_t GramOf8(const unsigned char* at, Kind kind) const {
    return Load8(at) & (kind == kLong ? longMask_ : shortMask_);
  }
  // Refines the positions base + i for the set bits i of passed.
  void RefineBits(const unsigned char* data, size_t base, uint64_t passed, Kind kind, size_t window,
                  size_t& count) {
    for (; passed != 0; passed &= passed - 1) {
      Refine(data, base + static_cast<size_t>(__builtin_ctzll(passed)), kind, window, count);
    }
  }
  size_t FilterVbmi(const unsigned char* data, size_t size, size_t window, size_t end,
                    size_t& count);
  template <bool kWithLong, bool kWithShort>
  size_t FilterVbmiOf(const unsigned char* data, size_t size, size_t window, size_t end,
                      size_t& count);
  size_t FilterAvx2(const unsigned char* data, size_t size, size_t window, size_t end,
                    size_t& count);
  // The candidates whose n-gram is in the hash table, into located_.
  void Locate(const unsigned char* data, size_t size, size_t window, size_t passed);
  const Slot* Home(uint64_t gram, Kind kind) const {
    return slots_[kind] + (Hash(gram, kind) >> slotShift_[kind]);
  }
  // The n-gram at pos, which has at least its length of bytes after it.
  uint64_t GramAt(const unsigned char* data, size_t pos, Kind kind) const {
    uint64_t gram = 0;
    std::memcpy(&gram, data + pos, kind == kLong ? longGram_ : shortGram_);
    return gram;
  }

  template <typename OnMatch>
  void Confirm(const unsigned char* data, size_t size, size_t window, OnMatch& onMatch,
               size_t& wantedFrom) const {
    constexpr bool kNarrows =
        std::is_convertible_v<std::invoke_result_t<OnMatch&, unsigned, size_t>, size_t>;
    const unsigned char* const arena = arena_;
    const size_t count = located_.size();
    for (size_t c = 0; c < count; ++c) {
      if (c + kAhead < count) {
        __builtin_prefetch(arena + located_[c + kAhead].at);
        __builtin_prefetch(arena + located_[c + kAhead].at + 64);
      }
      const Located& where = located_[c];
      const size_t pos = window + where.pos;
      // Every literal filed at pos begins at or before it.
      if (kNarrows && pos < wantedFrom) continue;
      const unsigned char* record = arena + where.at;
      for (uint32_t n = 0; n < where.count; ++n) {
        Header header;
        std::memcpy(&header, record, sizeof header);
        const unsigned char* const text = record + sizeof header;
        record = text + header.length;
        if (pos < header.offset) continue;
        const size_t start = pos - header.offset;
        if (header.length > size - start || std::memcmp(data + start, text, header.length) != 0) {
          continue;
        }
        if constexpr (kNarrows) {
          wantedFrom = std::max<size_t>(wantedFrom, onMatch(header.id, start + header.length));
          if (pos < wantedFrom) break;
        } else {
          onMatch(header.id, start + header.length);
        }
      }
    }
  }

  enum class Vectors { kPlain, kAvx2, kVbmi };
  Vectors vectors_ = Vectors::kPlain;
  Kinds kinds_ = kLongOnly;
  size_t longGram_ = kLongGram;       // 5 to 8 bytes
  uint64_t longMask_ = ~uint64_t{0};  // its bytes of 8
  uint32_t highMask_ = ~uint32_t{0};  // its bytes from the fifth on, of 4
  size_t shortGram_ = kShortGram;     // 4 to 7 bytes
  uint64_t shortMask_ = UINT32_MAX;
  uint32_t shortHighMask_ = 0;
  // What a scan reads and never changes, shared by twins.
  struct Tables {
    std::vector<uint32_t> coarse;  // the first filter's bits
    std::vector<uint64_t> bits;
    std::vector<Slot, LargeTableAllocator<Slot>> slots[2];  // by Kind; a power of two each
    std::vector<unsigned char, LargeTableAllocator<unsigned char>> arena;  // grouped by n-gram
  };
  std::shared_ptr<const Tables> tables_;
  // Into tables_, for the scan's inner loops.
  const uint32_t* coarse_ = nullptr;
  int coarseShift_ = 31;
  const uint64_t* bits_ = nullptr;
  int wordShift_ = 63;
  const Slot* slots_[2] = {nullptr, nullptr};
  size_t slotMask_[2] = {0, 0};
  int slotShift_[2] = {63, 63};
  const unsigned char* arena_ = nullptr;  // null when no literal is filed
  // Scratch space of a scan.
  std::vector<uint32_t> candidates_;
  std::vector<uint32_t> passed_[2];  // by Kind: what passed the vector filter's first test
  std::vector<Located> located_;
};

}  // namespace quillon
