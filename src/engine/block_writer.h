#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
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
  // filling. Waits while too much is queued, so memory stays bounded.
  ByteBuffer Submit(int k, std::optional<std::string> path, ByteBuffer&& bytes, int64_t lines);

  // Waits until every queued block has been written.
  void Finish();
  // Finish() for every writer of the process: before the process ends at once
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
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quillon
