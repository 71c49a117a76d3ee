#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/output/chunk_pool.h"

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

// A growable run of bytes kept in chunks of the shared ChunkPool: every chunk
// but the last is full, so the bytes are the chunks' contents in order
// (ForEachPiece). A target's buffer fills and empties again and again during
// a pass; the chunks it gives back serve whichever buffer fills next, and
// their pages are huge pages where the system allows it, so a pass touches
// few fresh pages. Growth that the system refuses throws BufferGrowthError.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer() { GiveBack(0); }
  ByteBuffer(ByteBuffer&& other) noexcept
      : chunks_(std::move(other.chunks_)),
        tail_(std::exchange(other.tail_, nullptr)),
        end_(std::exchange(other.end_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    std::swap(chunks_, other.chunks_);
    std::swap(tail_, other.tail_);
    std::swap(end_, other.end_);
    std::swap(size_, other.size_);
    return *this;
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Appends all of the bytes or, when the buffer cannot grow, none.
  void Append(const char* bytes, size_t count) {
    if (count <= static_cast<size_t>(end_ - tail_)) {
      if (count == 0) return;
      std::memcpy(tail_, bytes, count);
      tail_ += count;
      size_ += count;
    } else {
      AppendAcrossChunks(bytes, count);
    }
  }
  void Append(std::string_view bytes) { Append(bytes.data(), bytes.size()); }
  // Drops the bytes from `size` on (size <= size()).
  void Truncate(size_t size);
  // Empties the buffer; it keeps its first chunk, so that a buffer that goes
  // round between a target and the writer does not go to the pool each time.
  void Clear();

  // Calls f(std::string_view) for each piece of the bytes, in order.
  template <typename F>
  void ForEachPiece(F&& f) const {
    if (chunks_.empty()) return;
    const size_t last = chunks_.size() - 1;
    for (size_t i = 0; i < last; ++i) f(std::string_view(chunks_[i], ChunkPool::kChunkBytes));
    if (tail_ != chunks_[last]) f(std::string_view(chunks_[last], tail_ - chunks_[last]));
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  void AppendAcrossChunks(const char* bytes, size_t count);
  void AppendChunkByChunk(const char* bytes, size_t count);
  // Gives every chunk from index `keep` on back to the pool.
  void GiveBack(size_t keep);

  std::vector<char*> chunks_;
  char* tail_ = nullptr;  // where the next byte goes, in the last chunk
  char* end_ = nullptr;   // the end of the last chunk
  size_t size_ = 0;
};

}  // namespace quillon
