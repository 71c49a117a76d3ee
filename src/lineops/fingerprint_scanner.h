#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lineops/literal_list.h"

namespace quillon {

// Finds many short byte strings at once. A SIMD filter compares the first
// four bytes of every position with the literals' first four bytes, split
// into eight groups: with AVX-512 VBMI byte by byte through 256-entry tables,
// 64 positions a step, else (AVX2) half a byte at a time through 16-entry
// tables, 32 positions a step. The few positions it lets through are
// confirmed against hash tables of the literals' first bytes. Nothing is
// found twice or missed: the filter lets every true start through, and the
// tables decide.
//
// Needs AVX2 and POPCNT (Supported()); every occurrence is reported in order of its
// start, those at one start in no set order.
class FingerprintScanner {
 public:
  static bool Supported();
  // The widest vectors this processor offers, or AVX2 even where it offers
  // AVX-512 VBMI (so that both ways can be tested on one machine).
  enum class Width { kWidest, kAvx2 };
  // Empty literals are left out: they never match.
  explicit FingerprintScanner(const LiteralList& literals, Width width = Width::kWidest);
  // Its entries point into its own copy of the literals.
  FingerprintScanner(const FingerprintScanner&) = delete;
  FingerprintScanner& operator=(const FingerprintScanner&) = delete;

  // What a scan cost beyond the filter, to judge whether the literals suit it.
  struct Work {
    size_t passed = 0;    // positions that passed the filter
    size_t compared = 0;  // table entries compared there, and tables looked up for short literals
    size_t found = 0;     // occurrences reported
  };

  // Calls onMatch(id, end) for every occurrence of every literal in bytes,
  // where id is the literal's index and end the offset just past it.
  template <typename OnMatch>
  Work Scan(std::string_view bytes, OnMatch&& onMatch) {
    Work work;
    if (entries_.empty()) return work;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    auto report = [&](unsigned id, size_t end) {
      ++work.found;
      onMatch(id, end);
    };
    for (size_t window = 0; window < bytes.size(); window += kWindow) {
      const size_t length = std::min(kWindow, bytes.size() - window);
      const size_t passed = FindCandidates(data, bytes.size(), window, length);
      work.passed += passed;
      for (size_t c = 0; c < passed; ++c) {
        work.compared += Confirm(data, bytes.size(), window + candidates_[c], report);
      }
    }
    return work;
  }

 private:
  static constexpr size_t kWindow = size_t{1} << 16;

  // A literal, filed under its first min(4, length) bytes.
  struct Entry {
    uint32_t id;
    uint32_t length;
    uint64_t next8;      // bytes 4..11 of the literal, zero beyond its end
    uint64_t next8Mask;  // which of those bytes belong to it
    const char* rest;    // the literal's bytes from 4 on (its end, when it has no more)
  };
  // Open addressing from a key (the first bytes) to a run of entries.
  struct Table {
    struct Slot {
      uint32_t key = 0;
      uint32_t first = 0;
      uint32_t count = 0;  // 0: empty slot
    };
    std::vector<Slot> slots;
    uint32_t mask = 0;
    int shift = 32;
    uint32_t Home(uint32_t key) const {
      return static_cast<uint32_t>((uint64_t{key} * 0x9E3779B1u & 0xFFFFFFFFu) >> shift);
    }
    const Slot* Find(uint32_t key) const {
      if (slots.empty()) return nullptr;
      for (uint32_t at = Home(key);; at = (at + 1) & mask) {
        const Slot& slot = slots[at];
        if (slot.count == 0) return nullptr;
        if (slot.key == key) return &slot;
      }
    }
  };

  // Candidate starts in [window, window + length), as offsets from window,
  // into candidates_; returns their number.
  size_t FindCandidates(const unsigned char* data, size_t size, size_t window, size_t length);

  // Reports the literals that start at pos; returns how many entries it
  // compared and short-literal tables it looked up.
  template <typename OnMatch>
  size_t Confirm(const unsigned char* data, size_t size, size_t pos, OnMatch& onMatch) {
    const unsigned char* at = data + pos;
    const size_t room = size - pos;
    size_t compared = 0;
    if (room >= 12) {
      // The common case, without a branch on the literal's length.
      uint32_t key;
      uint64_t next8;
      std::memcpy(&key, at, 4);
      std::memcpy(&next8, at + 4, 8);
      if (const Table::Slot* slot = tables_[4].Find(key)) {
        compared += slot->count;
        for (uint32_t e = slot->first; e < slot->first + slot->count; ++e) {
          const Entry& entry = entries_[e];
          if ((next8 & entry.next8Mask) != entry.next8) continue;
          if (entry.length > 12 && (entry.length > room ||
                                    std::memcmp(at + 12, entry.rest + 8, entry.length - 12) != 0)) {
            continue;
          }
          onMatch(entry.id, pos + entry.length);
        }
      }
    } else if (room >= 4) {
      uint32_t key;
      std::memcpy(&key, at, 4);
      if (const Table::Slot* slot = tables_[4].Find(key)) {
        compared += slot->count;
        for (uint32_t e = slot->first; e < slot->first + slot->count; ++e) {
          const Entry& entry = entries_[e];
          if (entry.length > room || std::memcmp(at + 4, entry.rest, entry.length - 4) != 0) {
            continue;
          }
          onMatch(entry.id, pos + entry.length);
        }
      }
    }
    if (shortLengths_ == 0) return compared;
    for (uint32_t length = 1; length <= 3; ++length) {
      if ((shortLengths_ & (1u << length)) == 0 || room < length) continue;
      uint32_t key = 0;
      std::memcpy(&key, at, length);
      ++compared;
      if (const Table::Slot* slot = tables_[length].Find(key)) {
        compared += slot->count;
        for (uint32_t e = slot->first; e < slot->first + slot->count; ++e) {
          onMatch(entries_[e].id, pos + length);
        }
      }
    }
    return compared;
  }

  std::vector<std::string> literals_;
  std::vector<Entry> entries_;
  Table tables_[5];            // by key length 1..4
  uint32_t shortLengths_ = 0;  // bit L: some literal is L < 4 bytes long
  // Per position 0..3 of the fingerprint, for each byte value, the groups
  // whose literals allow it there.
  alignas(64) unsigned char byteGroups_[4][256] = {};
  bool highBytes_ = false;  // some group allows a byte of 128 or more somewhere
  // The same for each low and high half-byte value (16 bytes, repeated to
  // fill a 256-bit register).
  alignas(64) unsigned char low_[4][32] = {};
  alignas(64) unsigned char high_[4][32] = {};
  std::vector<uint32_t> candidates_;
  bool vbmi_ = false;
};

}  // namespace quillon
