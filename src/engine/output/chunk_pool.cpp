#include "engine/output/chunk_pool.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

#include "engine/output/byte_buffer.h"

namespace quillon {

ChunkPool& ChunkPool::Shared() {
  // Never destroyed: buffers of static objects may give chunks back late.
  static auto* const pool = new ChunkPool;
  return *pool;
}

ChunkPool::~ChunkPool() {
  for (char* slab : slabs_) ::munmap(slab, kSlabBytes);
}

char* ChunkPool::Take() {
  std::lock_guard lock(mutex_);
  if (free_.empty()) AddSlab();
  char* const chunk = free_.back();
  free_.pop_back();
  ++taken_;
  return chunk;
}

void ChunkPool::Give(char* chunk) {
  std::lock_guard lock(mutex_);
  free_.push_back(chunk);  // room was reserved when its slab was added
  if (--taken_ == 0) ReleaseSlabs();
}

size_t ChunkPool::SlabCount() {
  std::lock_guard lock(mutex_);
  return slabs_.size();
}

void ChunkPool::AddSlab() {
  constexpr size_t kPerSlab = kSlabBytes / kChunkBytes;
  try {
    slabs_.reserve(slabs_.size() + 1);
    free_.reserve(slabs_.size() * kPerSlab + kPerSlab);
  } catch (const std::bad_alloc&) {
    throw BufferGrowthError(ENOMEM);
  }
  // A huge page needs an aligned slab: twice the size is mapped and the ends
  // cut off. Under a tight limit on address space the slab alone is mapped,
  // in small pages.
  constexpr int kProtection = PROT_READ | PROT_WRITE;
  constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  char* slab = nullptr;
  void* wide = ::mmap(nullptr, 2 * kSlabBytes, kProtection, kFlags, -1, 0);
  if (wide != MAP_FAILED) {
    const auto start = reinterpret_cast<uintptr_t>(wide);
    const uintptr_t aligned = (start + kSlabBytes - 1) & ~(uintptr_t{kSlabBytes} - 1);
    if (aligned > start) ::munmap(wide, aligned - start);
    const uintptr_t end = start + 2 * kSlabBytes;
    if (end > aligned + kSlabBytes) {
      ::munmap(reinterpret_cast<void*>(aligned + kSlabBytes), end - aligned - kSlabBytes);
    }
    slab = reinterpret_cast<char*>(aligned);
  } else {
    void* narrow = ::mmap(nullptr, kSlabBytes, kProtection, kFlags, -1, 0);
    if (narrow == MAP_FAILED) throw BufferGrowthError(errno);
    slab = static_cast<char*>(narrow);
  }
  ::madvise(slab, kSlabBytes, MADV_HUGEPAGE);
  // One call faults the slab in: a fault at a time costs several times as
  // much. Kernels without this call (EINVAL) fault the pages in as written.
  if (::madvise(slab, kSlabBytes, MADV_POPULATE_WRITE) != 0 && errno == ENOMEM) {
    ::munmap(slab, kSlabBytes);
    throw BufferGrowthError(ENOMEM);
  }
  slabs_.push_back(slab);
  // Handed out from the front of the slab first.
  for (size_t i = kPerSlab; i-- > 0;) free_.push_back(slab + i * kChunkBytes);
}

void ChunkPool::ReleaseSlabs() {
  for (char* slab : slabs_) ::munmap(slab, kSlabBytes);
  slabs_.clear();
  free_.clear();
}

}  // namespace quillon
