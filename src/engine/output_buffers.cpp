#include "engine/output_buffers.h"

namespace quillon {

OutputBuffers::OutputBuffers(PassHost& host, const LiveSettings& live, WriteFailures& failures,
                             FileIdentity source)
    : host_(host), live_(live), buffers_(kTargets), writer_(failures, source) {}

void OutputBuffers::FlushBuffer(int k, int64_t limit) {
  if (k < 0 || k >= kTargets) return;
  if (buffers_[k].lines > limit) Write(k);
}

void OutputBuffers::Write(int k) {
  Buffer& buffer = buffers_[k];
  // The name is read at every write: it may be edited while the pass runs.
  buffer.bytes = writer_.Submit(k, host_.TargetName(k), std::move(buffer.bytes), buffer.lines);
  buffer.lines = 0;
}

}  // namespace quillon
