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
#include "engine/output/byte_buffer.h"
#include "engine/write_failures.h"

namespace quillon {

// Appends full blocks to their target files on a thread of its own, in the
// order in which they were handed over, while the pass goes on reading and
// routing. Each block is one append: its file is opened, written and closed.
class BlockWriter {
 public:
  BlockWriter(WriteFailures& failures, FileIdentity source);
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
  void WriteBlock(Block& block);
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
  std::vector<std::string_view> pieces_;  // of the block being written
  size_t queuedBytes_ = 0;
  // The first block that could not be written for want of memory: the pass
  // fails at its next Submit or Finish.
  std::exception_ptr error_;
  bool busy_ = false;
  bool stopping_ = false;
  bool abandoned_ = false;      // AbandonAll: nothing more is written
  int64_t abandonedLines_ = 0;  // lines of the blocks dropped since
  uint64_t expectedBytes_ = 0;  // announced by ExpectBytes, not yet handed over
  std::function<int64_t()> unsubmittedLines_;
  std::thread thread_;
};

}  // namespace quillon
