#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/append_file.h"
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
    buffer.bytes.append(text);
    Commit(k);
  }
  // For producers that write a line's text straight into the buffer: append
  // the text to Open(k), then call Commit(k).
  std::string& Open(int k) { return buffers_[k].bytes; }
  void Commit(int k) {
    Buffer& buffer = buffers_[k];
    buffer.bytes.append("\r\n", 2);
    ++buffer.lines;
    if (buffer.lines > live_.bufferSize) Write(k);
  }

  // Writes the buffer of k when it holds more than `limit` lines.
  void FlushBuffer(int k, int64_t limit);
  int64_t LinesHeld(int k) const { return buffers_[k].lines; }

 private:
  struct Buffer {
    std::string bytes;
    int64_t lines = 0;
  };
  void Write(int k);

  PassHost& host_;
  const LiveSettings& live_;
  WriteFailures& failures_;
  FileIdentity source_;
  std::vector<Buffer> buffers_;
};

}  // namespace quillon
