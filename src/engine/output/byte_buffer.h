#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace quillon {

// Thrown when a buffer cannot have the memory it needs to grow.
class BufferGrowthError : public std::bad_alloc {
 public:
  explicit BufferGrowthError(int error) : error_(error) {}
  const char* what() const noexcept override { return "a buffer cannot grow"; }
  int error() const { return error_; }  // errno of the failed call

 private:
  int error_;
};

// A growable run of bytes in memory of its own, mapped with transparent huge
// pages where the system allows it. A target's buffer fills and empties again
// and again during a pass; with 4 KiB pages the first filling of 257 buffers
// costs tens of thousands of page faults, with huge pages a few hundred.
//
// The buffer grows page by page inside address space set aside ahead of it,
// twice as much at each step, so it seldom moves: moving pages (mremap) makes
// the kernel flush the other processors' address caches, which is slow while
// the reading and writing threads run beside it. What is set aside stays in
// proportion to what the buffer holds, so that 257 buffers take neither the
// address space allowed to the process nor, under strict overcommit, the
// machine's commit budget. Under a limit on address space (RLIMIT_AS or
// RLIMIT_DATA) nothing is set aside ahead: what the limit allows is left to
// the data itself. Growth that the system refuses throws BufferGrowthError.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(ByteBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        reserved_(std::exchange(other.reserved_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(reserved_, other.reserved_);
    return *this;
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  void Append(const char* bytes, size_t count) {
    if (count == 0) return;
    if (size_ + count > capacity_) Grow(size_ + count);
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
  }
  void Append(std::string_view bytes) { Append(bytes.data(), bytes.size()); }
  // Room for `count` more bytes at the end; Commit how many were written.
  char* Reserve(size_t count) {
    if (size_ + count > capacity_) Grow(size_ + count);
    return data_ + size_;
  }
  void Commit(size_t count) { size_ += count; }
  void Clear() { size_ = 0; }

  std::string_view view() const { return {data_, size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  void Grow(size_t needed);
  void Remap(size_t capacity);

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;  // bytes populated
  size_t reserved_ = 0;  // bytes of address space mapped
};

}  // namespace quillon
