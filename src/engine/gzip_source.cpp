#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/compressed_source.h"

namespace quillon {

namespace {

const char* IsalReason(int result) {
  switch (result) {
    case ISAL_INVALID_BLOCK:
      return "invalid block type";
    case ISAL_INVALID_SYMBOL:
      return "invalid code";
    case ISAL_INVALID_LOOKBACK:
      return "invalid distance too far back";
    case ISAL_INVALID_WRAPPER:
      return "invalid gzip header";
    case ISAL_UNSUPPORTED_METHOD:
      return "unknown compression method";
    case ISAL_INCORRECT_CHECKSUM:
      return "incorrect data check";
    default:
      return "the data cannot be decompressed";
  }
}

// How many bytes the gzip member header at the start of `bytes` takes, or 0
// when they do not hold all of it yet.
size_t GzipHeaderSize(const unsigned char* bytes, size_t size) {
  constexpr unsigned kHeaderCrc = 2;
  constexpr unsigned kExtra = 4;
  constexpr unsigned kName = 8;
  constexpr unsigned kComment = 16;
  if (size < 10) return 0;
  const unsigned flags = bytes[3];
  size_t at = 10;
  if ((flags & kExtra) != 0) {
    if (size < at + 2) return 0;
    at += 2 + (bytes[at] | (size_t{bytes[at + 1]} << 8));
  }
  for (const unsigned field : {kName, kComment}) {
    if ((flags & field) == 0) continue;
    if (at >= size) return 0;
    const void* end = std::memchr(bytes + at, 0, size - at);
    if (end == nullptr) return 0;
    at = static_cast<size_t>(static_cast<const unsigned char*>(end) - bytes) + 1;
  }
  if ((flags & kHeaderCrc) != 0) at += 2;
  return at <= size ? at : 0;
}

// Inflated with ISA-L, several times as fast as zlib on the same data (see
// the benchmark notes).
class GzipSource final : public CompressedSource {
 public:
  explicit GzipSource(FileBytes file) : CompressedSource(std::move(file), "gzip") { Begin(); }

  size_t Decode(char* out, size_t size) override {
    state_.next_out = reinterpret_cast<uint8_t*>(out);
    state_.avail_out = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    const uint32_t wanted = state_.avail_out;
    while (!finished_ && state_.avail_out > 0) {
      // A full output may leave text inside the decoder: take it before more input.
      if (!outputPending_ && !FillInput()) {
        if (inMember_) CutShort();
        finished_ = true;
        break;
      }
      if (!inMember_) CompleteHeader();
      state_.next_in = const_cast<uint8_t*>(inputNext_);
      state_.avail_in = static_cast<uint32_t>(inputLeft_);
      const uint32_t outBefore = state_.avail_out;
      const int result = isal_inflate(&state_);
      const bool moved = state_.avail_in < inputLeft_ || state_.avail_out < outBefore;
      inputNext_ = state_.next_in;
      inputLeft_ = state_.avail_in;
      textBytes_ += outBefore - state_.avail_out;
      if (result != ISAL_DECOMP_OK) Damaged(IsalReason(result));
      if (state_.block_state == ISAL_BLOCK_FINISH) {
        Begin();  // a further member may follow, as zcat reads it
        inMember_ = false;
        outputPending_ = false;  // a finished member has given out all its text
        continue;
      }
      inMember_ = inMember_ || moved;
      outputPending_ = state_.avail_out == 0 || (outputPending_ && state_.avail_out < outBefore);
    }
    return wanted - state_.avail_out;
  }

 private:
  // ISA-L reads a member's header well only when it gets all of it in one
  // piece of input: a header cut between two reads is read from the old one.
  void CompleteHeader() {
    while (GzipHeaderSize(inputNext_, inputLeft_) == 0) {
      if (inputLeft_ == kInputBlock) Damaged("the gzip header is too long");
      // At the end of the file the decoder finds the header cut short.
      if (!MoreInput()) return;
    }
  }

  void Begin() {
    uint8_t* const nextOut = state_.next_out;
    const uint32_t availOut = state_.avail_out;
    isal_inflate_init(&state_);
    state_.crc_flag = ISAL_GZIP;
    state_.next_out = nextOut;
    state_.avail_out = availOut;
  }

  inflate_state state_{};
  bool inMember_ = false;
  bool outputPending_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> OpenGzipSource(FileBytes file) {
  return std::make_unique<GzipSource>(std::move(file));
}

}  // namespace quillon
