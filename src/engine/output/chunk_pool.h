#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace quillon {

// Hands out the fixed-size chunks that target buffers are made of, carved
// from slabs of one transparent huge page each where the system allows it.
//
// The 257 buffers of a pass hold some 160 MB before their first write. On a
// virtual machine every 4 KiB page a process touches for the first time costs
// an exit to the hypervisor, even when it was populated beforehand: measured
// on the 2-core test machine, filling 257 fresh buffers of 640 KiB in 2 KiB
// steps ran at 0.4 GB/s with 4 KiB pages and at 10 GB/s with huge pages. A
// buffer of 640 KiB cannot have a huge page of its own without taking three
// times the memory it needs; chunks of a shared slab can.
//
// Chunks go back to the pool when a buffer is cleared or destroyed and are
// taken again, most recently returned first (still in the cache). When the
// last chunk of the process comes back, at the end of a pass, the slabs are
// returned to the system. Safe to use from several threads.
class ChunkPool {
 public:
  // 64 KiB: the first growth step of the contiguous buffers this replaced, so
  // that a buffer of a few lines takes no more than before; a buffer of the
  // default 10,000 web addresses is 10 of them, written with one call.
  static constexpr size_t kChunkBytes = size_t{64} << 10;
  static constexpr size_t kSlabBytes = size_t{2} << 20;

  static ChunkPool& Shared();

  // A chunk of kChunkBytes, its pages present. Throws BufferGrowthError when
  // the system has no memory for a new slab.
  char* Take();
  void Give(char* chunk);

  // Slabs mapped now (for tests).
  size_t SlabCount();

  ChunkPool() = default;
  ~ChunkPool();
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

 private:
  void AddSlab();
  void ReleaseSlabs();

  std::mutex mutex_;
  std::vector<char*> free_;
  std::vector<char*> slabs_;
  size_t taken_ = 0;
};

}  // namespace quillon
