#include "engine/byte_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace quillon {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t value, size_t step) { return (value + step - 1) / step * step; }

}  // namespace

ByteBuffer::~ByteBuffer() {
  if (data_ != nullptr) ::munmap(data_, reserved_);
}

void ByteBuffer::Grow(size_t needed) {
  // Steps of half the size keep the unused tail small; from 2 MiB on, whole
  // huge pages.
  size_t capacity = capacity_ == 0 ? size_t{64} << 10 : capacity_ + capacity_ / 2;
  if (capacity < needed) capacity = needed;
  capacity = RoundUp(capacity, size_t{64} << 10);
  if (capacity >= kHugePage) capacity = RoundUp(capacity, kHugePage);

  if (capacity > reserved_) {
    const size_t reserve = std::max(capacity, kReserve);
    void* memory;
    if (data_ == nullptr) {
      // Address space only: pages are populated below as the buffer grows.
      memory = ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (memory == MAP_FAILED) {
        memory = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, 0);
        if (memory != MAP_FAILED) reserved_ = capacity;
      } else {
        reserved_ = reserve;
      }
    } else {
      // A line longer than the reservation: move the pages, without copying them.
      memory = ::mremap(data_, reserved_, capacity, MREMAP_MAYMOVE);
      if (memory != MAP_FAILED) reserved_ = capacity;
    }
    if (memory == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(memory);
    if (capacity >= kHugePage) ::madvise(data_, reserved_, MADV_HUGEPAGE);
  } else if (capacity >= kHugePage && capacity_ < kHugePage) {
    // Huge pages only for buffers that have grown past one: a buffer of a few
    // hundred kilobytes would otherwise take a whole 2 MiB page.
    ::madvise(data_, reserved_, MADV_HUGEPAGE);
  }
  // Fault the new pages in with one call: one page fault at a time costs
  // several times as much, above all on virtual machines.
  ::madvise(data_ + capacity_, capacity - capacity_, MADV_POPULATE_WRITE);
  capacity_ = capacity;
}

}  // namespace quillon
