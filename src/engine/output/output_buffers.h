#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/live_settings.h"
#include "engine/output/append_file.h"
#include "engine/output/block_writer.h"
#include "engine/output/byte_buffer.h"
#include "engine/pass_defaults.h"
#include "engine/pass_host.h"
#include "engine/write_failures.h"

namespace quillon {

// One buffer per target 0 .. kLastTarget. Each holds its lines as one contiguous byte
// string, every line followed by CR LF, and is appended to its target file as
// one block as soon as it holds more lines than the buffer size.
//
// Lines reach a target's buffer through a small staging area of its own: with
// up to 256 targets filled in turn, copying each short line straight into its
// large buffer misses the cache nearly every time, while filling the large
// buffer a few kilobytes at a time streams.
class OutputBuffers {
 public:
  static constexpr size_t kStageBytes = 2048;

  OutputBuffers(PassHost& host, const LiveSettings& live, WriteFailures& failures,
                FileIdentity source);

  // Adds text as the last line of target k, then FlushBuffer(k, B).
  void Add(int k, std::string_view text) { AddText<false>(k, text); }
  // The same for text that at least kCopyStep - 1 readable bytes follow in
  // memory (a line of the source reader): it is copied in whole steps, without
  // a call and its branches on the length. Measured on the 1 GiB sample,
  // `many` with 30 masks, by sampling the whole command twice each way: the
  // routing and its copies took 0.45 s of CPU before, 0.40 s after.
  void AddPadded(int k, std::string_view text) { AddText<true>(k, text); }
  static constexpr size_t kCopyStep = 64;

  // Writes the buffer of k when it holds more than `limit` lines.
  void FlushBuffer(int k, int64_t limit);
  // FlushBuffer(k, 0) for each target of `order`, in that order: the final
  // flush, whose size the writer knows beforehand.
  void FlushAll(const std::vector<int>& order);
  // Waits until every write so far is in its file; throws when the writing
  // itself failed (not a file that could not be written: memory).
  void Finish() { writer_.Finish(); }
  // Keeps the source open (through a copy of fd) until the last write is done:
  // while a file is open its identity cannot pass to a new file, so a target
  // created after the source was deleted is never taken for the source.
  void HoldSourceOpen(int fd);
  ~OutputBuffers();

 private:
  struct Buffer {
    ByteBuffer bytes;
    std::atomic<int64_t> lines = 0;
    uint32_t staged = 0;  // bytes waiting in the staging area
  };
  // A staging area and room for a copy in steps to run past its end.
  static constexpr size_t kStageStride = kStageBytes + kCopyStep;

  template <bool kPadded>
  void AddText(int k, std::string_view text) {
    Buffer& buffer = buffers_[k];
    const size_t size = text.size() + 2;
    if (buffer.staged + size > kStageBytes) Unstage(k);
    if (size > kStageBytes) {
      AppendLong(k, text);
    } else {
      char* at = Stage(k) + buffer.staged;
      if constexpr (kPadded) {
        size_t done = 0;
        do {
          std::memcpy(at + done, text.data() + done, kCopyStep);
          done += kCopyStep;
        } while (done < text.size());
      } else {
        std::memcpy(at, text.data(), text.size());
      }
      at[text.size()] = '\r';
      at[text.size() + 1] = '\n';
      buffer.staged += static_cast<uint32_t>(size);
    }
    // Only this thread changes the count; another may read it (a process
    // that ends at once says how many lines it did not write).
    const int64_t lines = buffer.lines.load(std::memory_order_relaxed) + 1;
    buffer.lines.store(lines, std::memory_order_relaxed);
    if (lines > live_.bufferSize) Write(k);
  }
  char* Stage(int k) { return stages_.get() + static_cast<size_t>(k) * kStageStride; }
  void Unstage(int k);
  void AppendLong(int k, std::string_view text);
  void Write(int k);

  PassHost& host_;
  const LiveSettings& live_;
  std::vector<Buffer> buffers_;
  // Not cleared when made: only the staged bytes are read, and the pages of
  // targets that get no line are never touched.
  std::unique_ptr<char[]> stages_;
  int heldSource_ = -1;
  BlockWriter writer_;  // last: it finishes its writes before the buffers go
};

}  // namespace quillon
