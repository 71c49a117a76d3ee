/*
 * Moves lines from each target's staging area into its buffer, and full buffers on to the block
 * writer. Write is the one way out: it empties the stage, submits the bytes with their line count,
 * takes back an empty buffer and sets the count to 0. Failures to get memory are turned into
 * errors that name the target.
 */
#include "engine/output/output_buffers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "lineops/errors.h"

namespace quillon {

namespace {

// "Not enough memory for the buffer of target k: " and the system's reason.
[[noreturn]] void ThrowBufferOutOfMemory(int k, const std::bad_alloc& failure) {
  // A plain std::bad_alloc carries no errno, so ENOMEM stands in for it.
  const auto* growth = dynamic_cast<const BufferGrowthError*>(&failure);
  throw NotEnoughMemory("the buffer of target " + std::to_string(k),
                        growth != nullptr ? growth->error() : ENOMEM);
}

}  // namespace

OutputBuffers::OutputBuffers(PassHost& host, const LiveSettings& live, WriteFailures& failures,
                             FileIdentity source) try
    : host_(host),
      live_(live),
      buffers_(kAllTargets),
      stages_(std::make_unique_for_overwrite<char[]>(kAllTargets * kStageStride)),
      writer_(failures, source) {
  writer_.CountUnsubmittedWith([this] {
    int64_t lines = 0;
    for (const Buffer& buffer : buffers_) lines += buffer.lines.load(std::memory_order_relaxed);
    return lines;
  });
} catch (const std::bad_alloc&) {
  throw NotEnoughMemory("the buffers of the targets");
}

OutputBuffers::~OutputBuffers() {
  // Wait rather than Finish, since a destructor must not throw. The held source is closed after
  // it, when no write is left that needs it.
  writer_.Wait();
  if (heldSource_ >= 0) ::close(heldSource_);
}

void OutputBuffers::HoldSourceOpen(int fd) {
  // The first call that succeeds wins. If the copy fails the field stays negative, and nothing is
  // held or closed.
  if (heldSource_ < 0) heldSource_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// For text over 2,046 bytes, which does not fit a stage with its CR LF. AddText has emptied the
// stage before this call; otherwise the long line would overtake the staged ones.
void OutputBuffers::AppendLong(int k, std::string_view text) {
  ByteBuffer& bytes = buffers_[k].bytes;
  const size_t sizeBefore = bytes.size();
  try {
    bytes.Append(text);
    bytes.Append("\r\n", 2);
  } catch (const std::bad_alloc& failure) {
    bytes.Truncate(sizeBefore);  // a line is in its buffer whole or not at all
    ThrowBufferOutOfMemory(k, failure);
  }
}

void OutputBuffers::Unstage(int k) {
  Buffer& buffer = buffers_[k];
  try {
    buffer.bytes.Append(Stage(k), buffer.staged);
  } catch (const std::bad_alloc& failure) {
    ThrowBufferOutOfMemory(k, failure);
  }
  // Reset after the append has succeeded, so a failure leaves the staged lines where they were.
  buffer.staged = 0;
}

void OutputBuffers::FlushBuffer(int k, int64_t limit) {
  if (k < 0 || k >= kAllTargets) return;
  if (buffers_[k].lines.load(std::memory_order_relaxed) > limit) Write(k);
}

void OutputBuffers::FlushAll(const std::vector<int>& order) {
  uint64_t bytes = 0;
  for (const int k : order) {
    // Staged bytes count as well, because Write moves them into the block before Submit takes its
    // size off the announced total.
    if (k >= 0 && k < kAllTargets) bytes += buffers_[k].bytes.size() + buffers_[k].staged;
  }
  writer_.ExpectBytes(bytes);
  for (const int k : order) FlushBuffer(k, 0);
}

void OutputBuffers::Write(int k) {
  Unstage(k);
  Buffer& buffer = buffers_[k];
  try {
    // The name is read at every write: it may be edited while the pass runs.
    buffer.bytes = writer_.Submit(k, host_.TargetName(k), std::move(buffer.bytes),
                                  buffer.lines.load(std::memory_order_relaxed));
  } catch (const std::bad_alloc&) {
    throw NotEnoughMemory("writing the buffer of target " + std::to_string(k));
  }
  buffer.lines.store(0, std::memory_order_relaxed);
}

}  // namespace quillon
