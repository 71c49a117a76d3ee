#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/append_file.h"
#include "engine/byte_buffer.h"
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

 private:
  struct Block {
    int k;
    std::optional<std::string> path;
    ByteBuffer bytes;
    int64_t lines;
  };
  void Run();
  void WriteBlock(Block& block);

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
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quillon
