#include "lineops/large_table.h"

#include <sys/mman.h>

#include <cstdint>

namespace quillon {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Blocks of at least two huge pages are mapped apart; a smaller one would
// waste up to half of its last page.
constexpr size_t kLeastMapped = 2 * kHugePage;

size_t RoundUp(size_t bytes) {
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

}  // namespace

void* AllocateLargeTable(size_t bytes) {
  if (bytes < kLeastMapped) return ::operator new(bytes);
  const size_t size = RoundUp(bytes);
  if (size < bytes || size + kHugePage < size) throw std::bad_alloc();
  // One page more than needed, so that a huge-page boundary lies within;
  // what lies outside the aligned block is given back.
  void* const mapped =
      ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  auto* const block = reinterpret_cast<void*>(aligned);
  // Without huge pages the block still serves, on small pages.
  ::madvise(block, size, MADV_HUGEPAGE);
  return block;
}

void AdviseLargeBlock(void* block, size_t bytes) noexcept {
  if (bytes < kLeastMapped) return;
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  const uintptr_t last = (start + bytes) & ~(uintptr_t{kHugePage} - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void FreeLargeTable(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes < kLeastMapped) {
    ::operator delete(block);
    return;
  }
  ::munmap(block, RoundUp(bytes));
}

}  // namespace quillon
