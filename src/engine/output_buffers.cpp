/*
 * Gathers output lines per target and hands them to the writer as one block once their count
 * passes a limit. Submit takes the full buffer and returns the one to fill next, so the line count
 * restarts at zero.
 */
#include "engine/output_buffers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace quillon {

OutputBuffers::OutputBuffers(PassHost& host, const LiveSettings& live, WriteFailures& failures,
                             FileIdentity source)
    : host_(host),
      live_(live),
      buffers_(kTargets),
      stages_(kTargets * kStageBytes),
      writer_(failures, source) {}

OutputBuffers::~OutputBuffers() {
  writer_.Finish();
  if (heldSource_ >= 0) ::close(heldSource_);
}

void OutputBuffers::HoldSourceOpen(int fd) {
  // The descriptor is duplicated, so the caller may close its own; later calls do nothing while a
  // duplicate is held.
  if (heldSource_ < 0) heldSource_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

void OutputBuffers::AppendLong(int k, std::string_view text) {
  ByteBuffer& bytes = buffers_[k].bytes;
  char* at = bytes.Reserve(text.size() + 2);
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\r';
  at[text.size() + 1] = '\n';
  bytes.Commit(text.size() + 2);
}

void OutputBuffers::Unstage(int k) {
  Buffer& buffer = buffers_[k];
  buffer.bytes.Append(Stage(k), buffer.staged);
  buffer.staged = 0;
}

void OutputBuffers::FlushBuffer(int k, int64_t limit) {
  if (k < 0 || k >= kTargets) return;
  // With limit 2 the third line triggers the write; limit 0 writes any buffer that holds a line.
  if (buffers_[k].lines > limit) Write(k);
}

void OutputBuffers::Write(int k) {
  Unstage(k);
  Buffer& buffer = buffers_[k];
  // The name is read at every write: it may be edited while the pass runs.
  buffer.bytes = writer_.Submit(k, host_.TargetName(k), std::move(buffer.bytes), buffer.lines);
  buffer.lines = 0;
}

}  // namespace quillon
