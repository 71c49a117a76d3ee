#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/output/append_file.h"
#include "engine/output/block_compressor.h"
#include "engine/output/byte_buffer.h"
#include "engine/write_failures.h"

namespace quillon {

// Appends full blocks to their target files on threads of its own, in the
// order in which they were handed over, while the pass goes on reading and
// routing. Each block is one append: its file is opened, written and closed.
// A target named for gzip or zstd (OutputFormatOfName) gets each block as one
// member or frame: the threads compress blocks side by side, then append them
// one at a time in the order of handing over.
class BlockWriter {
 public:
  // Threads of a pass's writer. Measured on the 1 GiB sample, `many` with 30
  // masks, whole runs of 1 and 2 threads in turn (3 each, medians) on an idle
  // 2-core machine: .zst targets 5.05 and 3.08 s, .gz targets 3.31 and 2.51 s,
  // plain 1.10 and 1.03 s, the CPU time the same within 4 %. (On the same
  // machine busy with other builds two gave no steady gain.)
  static constexpr int kDefaultThreads = 2;

  BlockWriter(WriteFailures& failures, FileIdentity source, int threads = kDefaultThreads);
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Queues `bytes` (`lines` lines of target k) for appending to `path`; with
  // no path the lines are counted as lost. Returns an empty buffer to go on
  // filling. Waits while too much is queued, so memory stays bounded. Throws
  // when a block could not be written for want of memory.
  ByteBuffer Submit(int k, std::optional<std::string> path, ByteBuffer&& bytes, int64_t lines);

  // Waits until every queued block has been written; then throws when a
  // block could not be written for want of memory.
  void Finish();
  // The same without the error: for the end of a pass that failed already.
  void Wait();
  // Wait() for every writer of the process: before the process ends at once
  // (the exit command during a pass), so that no block is left half written.
  static void FinishAll();

  // For a process that is about to end at once without its buffers: every
  // writer drops the blocks it has not begun and takes no more; the one it is
  // writing goes on (FinishAll waits for it). Returns how many lines will not
  // be written, those of the dropped blocks and those still in the buffers
  // (see CountUnsubmittedWith).
  static int64_t AbandonAll();
  // The bytes that every writer of the process still has to write: those
  // queued and those announced with ExpectBytes and not yet handed over.
  static uint64_t BytesLeftToWriteAll();

  // How the buffers that feed this writer count the lines they hold; read by
  // AbandonAll from another thread.
  void CountUnsubmittedWith(std::function<int64_t()> count) {
    unsubmittedLines_ = std::move(count);
  }
  // The buffers are about to hand over `bytes` in all (the final flush).
  void ExpectBytes(uint64_t bytes);

 private:
  struct Block {
    int k;
    std::optional<std::string> path;
    ByteBuffer bytes;
    int64_t lines;
  };
  void Run();
  // Compresses the block when its name asks for it, then appends it when
  // `turn` (its place in the order of handing over) has come.
  // `pieces` is the thread's room for the block's pieces.
  void WriteBlock(Block& block, BlockCompressor& compressor, std::vector<std::string_view>& pieces,
                  uint64_t turn);
  int64_t Abandon();
  uint64_t BytesLeftToWrite();

  static constexpr size_t kMaxQueuedBytes = size_t{16} << 20;

  WriteFailures& failures_;
  FileIdentity source_;
  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable progress_;
  std::deque<Block> queue_;
  std::vector<ByteBuffer> spares_;
  size_t queuedBytes_ = 0;
  // The first block that could not be written for want of memory: the pass
  // fails at its next Submit or Finish.
  std::exception_ptr error_;
  int busy_ = 0;                 // threads with a block taken and not yet appended
  uint64_t blocksTaken_ = 0;     // blocks taken from the queue, in order
  uint64_t blocksAppended_ = 0;  // of those, the ones appended or counted lost
  std::condition_variable appendTurn_;
  bool stopping_ = false;
  bool abandoned_ = false;      // AbandonAll: nothing more is written
  int64_t abandonedLines_ = 0;  // lines of the blocks dropped since
  uint64_t expectedBytes_ = 0;  // announced by ExpectBytes, not yet handed over
  std::function<int64_t()> unsubmittedLines_;
  std::vector<std::thread> threads_;
};

}  // namespace quillon
