/*
 * Hands blocks from the threads that fill buffers to the writer's own threads through a queue
 * guarded by `mutex_`. Submit adds a block and returns an emptied buffer. Run takes a block with a
 * turn number, and WriteBlock compresses it without the lock, waits for that turn and appends it.
 * Run then raises `blocksAppended_`, which lets the next turn go ahead, and keeps the buffer as a
 * spare. A registry of living writers lets the static calls reach them all; its mutex is taken
 * before a writer's own, an order that must stay so.
 */
#include "engine/output/block_writer.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "engine/output/output_format.h"
#include "engine/process_writes.h"
#include "lineops/errors.h"

namespace quillon {

namespace {

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<BlockWriter*>& Registry() {
  static std::vector<BlockWriter*> writers;
  return writers;
}

}  // namespace

BlockWriter::BlockWriter(WriteFailures& failures, FileIdentity source, int threads)
    : failures_(failures), source_(source) {
  // A count of 0 or less still gives one thread. `threads_` is the last field of the class, so the
  // fields that Run uses exist before the first thread starts.
  for (int i = 0; i < std::max(threads, 1); ++i) threads_.emplace_back([this] { Run(); });
  std::lock_guard lock(RegistryMutex());
  Registry().push_back(this);
}

void BlockWriter::FinishAll() {
  // Held during the whole wait: a writer being destroyed stops at its own removal from the
  // registry, so the pointers stay valid.
  std::lock_guard lock(RegistryMutex());
  for (BlockWriter* writer : Registry()) writer->Wait();
}

int64_t BlockWriter::AbandonAll() {
  std::lock_guard lock(RegistryMutex());
  int64_t lines = 0;
  for (BlockWriter* writer : Registry()) lines += writer->Abandon();
  return lines;
}

uint64_t BlockWriter::BytesLeftToWriteAll() {
  std::lock_guard lock(RegistryMutex());
  uint64_t bytes = 0;
  for (BlockWriter* writer : Registry()) bytes += writer->BytesLeftToWrite();
  return bytes;
}

int64_t BlockWriter::Abandon() {
  std::unique_lock lock(mutex_);
  abandoned_ = true;
  for (const Block& block : queue_) {
    abandonedLines_ += block.lines;
    queuedBytes_ -= block.bytes.size();
  }
  // Turns are given out when a block is taken, not when it is queued, so dropping queued blocks
  // leaves no gap for a thread to wait on.
  queue_.clear();
  progress_.notify_all();
  const int64_t lines = abandonedLines_;
  lock.unlock();
  return lines + (unsubmittedLines_ ? unsubmittedLines_() : 0);
}

uint64_t BlockWriter::BytesLeftToWrite() {
  std::lock_guard lock(mutex_);
  return abandoned_ ? 0 : queuedBytes_ + expectedBytes_;
}

void BlockWriter::ExpectBytes(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  expectedBytes_ = bytes;
}

BlockWriter::~BlockWriter() {
  {
    // Leaving the registry comes first, so that FinishAll and the other static calls cannot reach
    // a writer that is going away.
    std::lock_guard lock(RegistryMutex());
    std::erase(Registry(), this);
  }
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workReady_.notify_all();
  for (std::thread& thread : threads_) thread.join();  // they write what is queued first
}

ByteBuffer BlockWriter::Submit(int k, std::optional<std::string> path, ByteBuffer&& bytes,
                               int64_t lines) {
  std::unique_lock lock(mutex_);
  // The limit is tested before the block is added, so the queue may pass it by one block: with 15
  // MiB queued, a block of 3 MiB goes in and makes 18. A block larger than the limit therefore
  // cannot wait for ever. Blocks being written count until they are done.
  progress_.wait(lock, [this] { return queuedBytes_ < kMaxQueuedBytes || error_ || abandoned_; });
  if (error_) std::rethrow_exception(error_);
  // Bytes move from expected to queued, so the sum in BytesLeftToWrite holds: 100 expected and a
  // block of 40 give 60 + 40. Before the final flush nothing is announced, and the minimum keeps
  // the unsigned count from wrapping below 0.
  expectedBytes_ -= std::min<uint64_t>(expectedBytes_, bytes.size());
  if (abandoned_) {
    // The process is ending at once: the block is counted, not written.
    abandonedLines_ += lines;
    bytes.Clear();
    return std::move(bytes);
  }
  queuedBytes_ += bytes.size();
  queue_.push_back(Block{k, std::move(path), std::move(bytes), lines});
  ByteBuffer spare;
  if (!spares_.empty()) {
    spare = std::move(spares_.back());
    spares_.pop_back();
  }
  lock.unlock();
  workReady_.notify_one();
  return spare;
}

void BlockWriter::Finish() {
  Wait();
  std::lock_guard lock(mutex_);
  if (error_) std::rethrow_exception(error_);
}

void BlockWriter::Wait() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: a block leaves it before it is written, and `busy_` covers that
  // time.
  progress_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

void BlockWriter::Run() {
  // Each thread's own: compressors keep their state from block to block.
  BlockCompressor compressor;
  std::vector<std::string_view> pieces;  // of the block being written
  std::unique_lock lock(mutex_);
  for (;;) {
    workReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to write
    Block block = std::move(queue_.front());
    queue_.pop_front();
    // Taken under the same lock as the block, so that turns follow the order of the queue.
    const uint64_t turn = blocksTaken_++;
    ++busy_;
    lock.unlock();

    // Read before Clear, since `queuedBytes_` must fall by exactly what Submit added.
    const size_t size = block.bytes.size();
    std::exception_ptr error;
    try {
      WriteBlock(block, compressor, pieces, turn);
    } catch (const std::bad_alloc&) {
      error = std::make_exception_ptr(NotEnoughMemory("writing the target files"));
    }
    block.bytes.Clear();

    lock.lock();
    // A block that failed for want of memory before its turn came waits for
    // it here, so that the blocks after it go on in their order.
    appendTurn_.wait(lock, [&] { return blocksAppended_ == turn; });
    ++blocksAppended_;
    // Each waiting thread waits for a different turn; waking just one could wake the wrong one and
    // leave the right one asleep.
    appendTurn_.notify_all();
    queuedBytes_ -= size;
    --busy_;
    if (error && !error_) error_ = error;
    // Buffers go round between the targets and this queue; keeping them all
    // keeps their pages, and their number stays bounded by the queue's size.
    // A buffer that finds no room among them is let go.
    try {
      spares_.push_back(std::move(block.bytes));
    } catch (const std::bad_alloc&) {
    }
    progress_.notify_all();
  }
}

void BlockWriter::WriteBlock(Block& block, BlockCompressor& compressor,
                             std::vector<std::string_view>& pieces, uint64_t turn) {
  pieces.clear();
  // The pieces point into the block's chunks, or after compression into the compressor's own
  // buffer; both stay valid until the append below is done.
  block.bytes.ForEachPiece([&pieces](std::string_view piece) { pieces.push_back(piece); });
  std::optional<std::string> lostBecause;
  if (!block.path || block.path->empty()) {
    lostBecause = "";
  } else if (const OutputFormat format = OutputFormatOfName(*block.path);
             format != OutputFormat::Plain) {
    try {
      const std::string_view compressed = compressor.Compress(format, pieces);
      pieces.assign(1, compressed);
    } catch (const std::bad_alloc&) {
      // std::bad_alloc is a std::exception too: without this clause, a lack of memory would be
      // counted as lost lines instead of failing the pass.
      throw;
    } catch (const std::exception& error) {
      lostBecause = error.what();
    }
  }
  {
    std::unique_lock lock(mutex_);
    // The turn stays with this thread until Run raises `blocksAppended_`, so the append below can
    // go without the lock and still be the only one, while Submit goes on queueing.
    appendTurn_.wait(lock, [&] { return blocksAppended_ == turn; });
    if (lostBecause) {
      failures_.AddLostLines(block.k, block.path.value_or(""), block.lines, *lostBecause);
      return;
    }
  }
  const AppendResult result = AppendPiecesToFile(*block.path, pieces, &source_);
  if (!result.ok) {
    std::lock_guard lock(mutex_);
    failures_.AddLostLines(block.k, *block.path, block.lines, result.error);
  }
}

void FinishAllWrites() {
  BlockWriter::FinishAll();
}

int64_t AbandonAllWrites() {
  return BlockWriter::AbandonAll();
}

uint64_t BytesLeftToWriteAll() {
  return BlockWriter::BytesLeftToWriteAll();
}

}  // namespace quillon
