#include "engine/byte_buffer.h"

#include <sys/mman.h>

#include <new>

namespace quillon {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t value, size_t step) { return (value + step - 1) / step * step; }

}  // namespace

ByteBuffer::~ByteBuffer() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
}

void ByteBuffer::Grow(size_t needed) {
  // Growing moves pages rather than bytes, so steps of half the size are
  // cheap and keep the unused tail small. From 2 MiB on, whole huge pages.
  size_t capacity = capacity_ == 0 ? size_t{64} << 10 : capacity_ + capacity_ / 2;
  if (capacity < needed) capacity = needed;
  capacity = RoundUp(capacity, size_t{64} << 10);
  if (capacity >= kHugePage) capacity = RoundUp(capacity, kHugePage);

  void* memory;
  if (data_ == nullptr) {
    memory = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
    // Moves the pages without copying them.
    memory = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  }
  if (memory == MAP_FAILED) throw std::bad_alloc();
  if (capacity >= kHugePage) ::madvise(memory, capacity, MADV_HUGEPAGE);
  // Fault the new pages in with one call: one page fault at a time costs
  // several times as much, above all on virtual machines.
  ::madvise(static_cast<char*>(memory) + capacity_, capacity - capacity_, MADV_POPULATE_WRITE);
  data_ = static_cast<char*>(memory);
  capacity_ = capacity;
}

}  // namespace quillon
