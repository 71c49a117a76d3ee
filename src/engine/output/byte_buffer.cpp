/*
 * Grows and shrinks a buffer one pool chunk at a time, keeping each chunk but the last full.
 * Growth that fails halfway is undone through Truncate, which also does the work of Clear.
 */
#include "engine/output/byte_buffer.h"

#include <algorithm>
#include <cerrno>

namespace quillon {

void ByteBuffer::AppendAcrossChunks(const char* bytes, size_t count) {
  const size_t sizeBefore = size_;
  try {
    AppendChunkByChunk(bytes, count);
  } catch (const std::bad_alloc&) {
    Truncate(sizeBefore);
    throw;
  }
}

void ByteBuffer::AppendChunkByChunk(const char* bytes, size_t count) {
  while (count > 0) {
    // Also true of a new buffer, where both pointers are null.
    if (tail_ == end_) {
      // Room in the list first, so that a chunk is never taken and then lost.
      if (chunks_.size() == chunks_.capacity()) {
        try {
          chunks_.reserve(std::max<size_t>(16, 2 * chunks_.size()));
        } catch (const std::bad_alloc&) {
          throw BufferGrowthError(ENOMEM);
        }
      }
      char* const chunk = ChunkPool::Shared().Take();
      chunks_.push_back(chunk);
      tail_ = chunk;
      end_ = chunk + ChunkPool::kChunkBytes;
    }
    const size_t part = std::min(count, static_cast<size_t>(end_ - tail_));
    std::memcpy(tail_, bytes, part);
    tail_ += part;
    size_ += part;
    bytes += part;
    count -= part;
  }
}

void ByteBuffer::Truncate(size_t size) {
  if (size >= size_) return;
  constexpr size_t kChunk = ChunkPool::kChunkBytes;
  // The chunks that hold the first `size` bytes; at least one is kept.
  GiveBack(std::max<size_t>(1, (size + kChunk - 1) / kChunk));
  if (chunks_.empty()) return;
  const size_t inLast = size - (chunks_.size() - 1) * kChunk;
  tail_ = chunks_.back() + inLast;
  end_ = chunks_.back() + kChunk;
  size_ = size;
}

void ByteBuffer::Clear() {
  Truncate(0);
}

void ByteBuffer::GiveBack(size_t keep) {
  while (chunks_.size() > keep) {
    ChunkPool::Shared().Give(chunks_.back());
    chunks_.pop_back();
  }
}

}  // namespace quillon
