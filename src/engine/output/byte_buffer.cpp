#include "engine/output/byte_buffer.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace quillon {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Address space set aside at a buffer's first growth; each later step sets
// aside twice as much as before. A buffer of the default 10,000 web addresses
// (about 700 KB) never moves.
constexpr size_t kFirstReserve = size_t{1} << 20;

size_t RoundUp(size_t value, size_t step) {
  return (value + step - 1) / step * step;
}

bool LimitSet(int resource) {
  struct rlimit limit {};
  return ::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// Whether address space set aside ahead of need could keep other allocations
// of the process from their share of a limit.
bool AddressSpaceLimited() {
  return LimitSet(RLIMIT_AS) || LimitSet(RLIMIT_DATA);
}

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
    Remap(capacity);
  } else if (capacity >= kHugePage && capacity_ < kHugePage) {
    // Huge pages only for buffers that have grown past one: a buffer of a few
    // hundred kilobytes would otherwise take a whole 2 MiB page.
    ::madvise(data_, reserved_, MADV_HUGEPAGE);
  }
  // Fault the new pages in with one call: one page fault at a time costs
  // several times as much, above all on virtual machines. Kernels without
  // this call (EINVAL) fault the pages in as they are written.
  if (::madvise(data_ + capacity_, capacity - capacity_, MADV_POPULATE_WRITE) != 0 &&
      errno == ENOMEM) {
    throw BufferGrowthError(ENOMEM);
  }
  capacity_ = capacity;
}

void ByteBuffer::Remap(size_t capacity) {
  // Room to grow first; when the system refuses it, only what is needed.
  size_t ahead = capacity;
  if (!AddressSpaceLimited())
    ahead = std::max(capacity, reserved_ == 0 ? kFirstReserve : 2 * reserved_);
  for (const size_t size : {ahead, capacity}) {
    // Address space only: pages are populated as the buffer grows. A move
    // takes the pages along without copying them.
    void* const memory = data_ == nullptr
                             ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                             : ::mremap(data_, reserved_, size, MREMAP_MAYMOVE);
    if (memory != MAP_FAILED) {
      data_ = static_cast<char*>(memory);
      reserved_ = size;
      if (capacity >= kHugePage) ::madvise(data_, reserved_, MADV_HUGEPAGE);
      return;
    }
    if (size == capacity) break;
  }
  throw BufferGrowthError(errno);
}

}  // namespace quillon
