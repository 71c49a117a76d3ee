#include "engine/output_buffers.h"

namespace quillon {

OutputBuffers::OutputBuffers(PassHost& host, const LiveSettings& live, WriteFailures& failures,
                             FileIdentity source)
    : host_(host), live_(live), failures_(failures), source_(source), buffers_(kTargets) {}

void OutputBuffers::FlushBuffer(int k, int64_t limit) {
  if (k < 0 || k >= kTargets) return;
  if (buffers_[k].lines > limit) Write(k);
}

void OutputBuffers::Write(int k) {
  Buffer& buffer = buffers_[k];
  // The name is read at every write: it may be edited while the pass runs.
  const std::optional<std::string> name = host_.TargetName(k);
  if (!name || name->empty()) {
    failures_.AddLostLines(k, "", buffer.lines, "");
  } else {
    const AppendResult result = AppendTextToFile(*name, buffer.bytes, &source_);
    if (!result.ok) failures_.AddLostLines(k, *name, buffer.lines, result.error);
  }
  buffer.bytes.clear();
  buffer.lines = 0;
}

}  // namespace quillon
