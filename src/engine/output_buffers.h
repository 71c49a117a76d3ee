#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/append_file.h"
#include "engine/block_writer.h"
#include "engine/byte_buffer.h"
#include "engine/live_settings.h"
#include "engine/pass_host.h"
#include "engine/write_failures.h"

namespace quillon {

// One buffer per target 0..256. Each holds its lines as one contiguous byte
// string, every line followed by CR LF, and is appended to its target file as
// one block as soon as it holds more lines than the buffer size.
class OutputBuffers {
 public:
  static constexpr int kTargets = 257;

  OutputBuffers(PassHost& host, const LiveSettings& live, WriteFailures& failures,
                FileIdentity source);

  // Adds text as the last line of target k, then FlushBuffer(k, B).
  void Add(int k, std::string_view text) {
    Buffer& buffer = buffers_[k];
    char* at = buffer.bytes.Reserve(text.size() + 2);
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\r';
    at[text.size() + 1] = '\n';
    buffer.bytes.Commit(text.size() + 2);
    Counted(k);
  }
  // For producers that write a line's text straight into the buffer: append
  // the text to Open(k), then call Commit(k).
  ByteBuffer& Open(int k) { return buffers_[k].bytes; }
  void Commit(int k) {
    buffers_[k].bytes.Append("\r\n", 2);
    Counted(k);
  }

  // Writes the buffer of k when it holds more than `limit` lines.
  void FlushBuffer(int k, int64_t limit);
  // Waits until every write so far is in its file.
  void Finish() { writer_.Finish(); }
  int64_t LinesHeld(int k) const { return buffers_[k].lines; }

 private:
  void Counted(int k) {
    Buffer& buffer = buffers_[k];
    ++buffer.lines;
    if (buffer.lines > live_.bufferSize) Write(k);
  }
  struct Buffer {
    ByteBuffer bytes;
    int64_t lines = 0;
  };
  void Write(int k);

  PassHost& host_;
  const LiveSettings& live_;
  std::vector<Buffer> buffers_;
  BlockWriter writer_;  // last: it finishes its writes before the buffers go
};

}  // namespace quillon
