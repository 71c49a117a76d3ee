#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>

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
      } else {
        inMember_ = inMember_ || moved;
      }
      outputPending_ = state_.avail_out == 0 || (outputPending_ && state_.avail_out < outBefore);
    }
    return wanted - state_.avail_out;
  }

 private:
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
