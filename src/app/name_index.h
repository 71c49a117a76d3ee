#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

inline char FoldAsciiCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Section and key names of an ini are equal when they differ at most in ASCII
// letter case.
inline bool SameIniName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

// Positions in a list, found by a name compared as SameIniName does; the
// names stay in the list, `nameOf(position)` gives them. Open addressing: each
// slot holds position + 1 (0 marks a free slot) and the name's hash, so that
// growing and most mismatches need not look at the names, which lie scattered
// over a large text.
class NameIndex {
 public:
  template <class NameOf>
  std::optional<uint32_t> Find(std::string_view name, const NameOf& nameOf) const {
    if (slots_.empty()) return std::nullopt;
    const uint32_t hash = Hash(name);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.position == 0) return std::nullopt;
      if (slot.hash == hash && SameIniName(nameOf(slot.position - 1), name)) {
        return slot.position - 1;
      }
    }
  }

  // Adds the position unless one with the same name is there already.
  template <class NameOf>
  void AddFirst(uint32_t position, const NameOf& nameOf) {
    const std::string_view name = nameOf(position);
    if (Find(name, nameOf)) return;
    Reserve(used_ + 1);
    Place({position + 1, Hash(name)});
    ++used_;
  }

  // Room for `count` names. The table stays at most half full, so a search
  // ends soon at a free slot.
  void Reserve(size_t count) {
    if (2 * count <= slots_.size()) return;
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size, Slot{0, 0}));
    for (const Slot& slot : old) {
      if (slot.position != 0) Place(slot);
    }
  }

  void Clear() {
    slots_.clear();
    used_ = 0;
  }

 private:
  struct Slot {
    uint32_t position;
    uint32_t hash;
  };

  // FNV-1a over the folded name, its bits mixed so that the low ones, which
  // pick the slot, depend on every byte.
  static uint32_t Hash(std::string_view name) {
    uint64_t hash = 0xcbf29ce484222325;
    for (const char c : name) {
      hash = (hash ^ static_cast<unsigned char>(FoldAsciiCase(c))) * 0x100000001b3;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccd;
    return static_cast<uint32_t>(hash ^ (hash >> 33));
  }

  void Place(Slot slot) {
    const size_t mask = slots_.size() - 1;
    size_t at = slot.hash & mask;
    while (slots_[at].position != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace quillon
