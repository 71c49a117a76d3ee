#pragma once

#include <cstddef>
#include <new>

namespace quillon {

// Blocks for tables of megabytes, on the processor's 2 MiB pages where the
// system grants them (transparent huge pages, asked for by madvise): such a
// table is then touched in a few page faults instead of thousands, and its
// random lookups miss the address cache less. Smaller blocks come from new.
// Preparing the n-gram scanner for a million host names (CPU seconds,
// shared 2-core virtual machine, where a page fault is dear): 0.44 s with
// its tables on small pages, 0.15 s on huge pages.
void* AllocateLargeTable(size_t bytes);
void FreeLargeTable(void* block, size_t bytes) noexcept;
// Asks for huge pages under the whole 2 MiB pages of a block of this size
// that has not been touched yet (such as a vector's fresh reserve).
void AdviseLargeBlock(void* block, size_t bytes) noexcept;

template <typename T>
struct LargeTableAllocator {
  using value_type = T;

  LargeTableAllocator() = default;
  template <typename U>
  explicit LargeTableAllocator(const LargeTableAllocator<U>& /*other*/) noexcept {}

  T* allocate(size_t count) {
    if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLargeTable(count * sizeof(T)));
  }
  void deallocate(T* block, size_t count) noexcept { FreeLargeTable(block, count * sizeof(T)); }

  friend bool operator==(const LargeTableAllocator& /*a*/, const LargeTableAllocator& /*b*/) {
    return true;
  }
};

}  // namespace quillon
