#include <zstd.h>

#include <algorithm>

#include "engine/compressed_source.h"
#include "lineops/errors.h"

namespace quillon {

namespace {

class ZstdSource final : public CompressedSource {
 public:
  explicit ZstdSource(FileBytes file)
      : CompressedSource(std::move(file), "zstd"), context_(ZSTD_createDCtx()) {
    if (context_ == nullptr) throw NotEnoughMemory("reading the source");
  }
  ~ZstdSource() override { ZSTD_freeDCtx(context_); }
  ZstdSource(const ZstdSource&) = delete;
  ZstdSource& operator=(const ZstdSource&) = delete;

  size_t Decode(char* out, size_t size) override {
    // At most one block's worth of text per call: a call that fails gives back
    // nothing, so the text before damaged data is kept only when it comes out
    // of earlier calls.
    constexpr size_t kStep = ZSTD_BLOCKSIZE_MAX;
    ZSTD_outBuffer output{out, 0, 0};
    while (!finished_ && output.pos < size) {
      output.size = std::min(size, output.pos + kStep);
      // A full output may leave text inside the decoder: take it before more input.
      if (!outputPending_ && !FillInput()) {
        if (inFrame_) CutShort();
        finished_ = true;
        break;
      }
      ZSTD_inBuffer input{inputNext_, inputLeft_, 0};
      const size_t outBefore = output.pos;
      const size_t result = ZSTD_decompressStream(context_, &output, &input);
      inputNext_ += input.pos;
      inputLeft_ -= input.pos;
      textBytes_ += static_cast<int64_t>(output.pos - outBefore);
      if (ZSTD_isError(result) != 0) Damaged(ZSTD_getErrorName(result));
      // 0: a frame ended; concatenated frames follow on. A call that took
      // nothing in and gave nothing out has not started the next one.
      if (input.pos > 0 || output.pos > outBefore) inFrame_ = result != 0;
      outputPending_ = output.pos == output.size || (outputPending_ && output.pos > outBefore);
    }
    return output.pos;
  }

 private:
  ZSTD_DCtx* context_;
  bool inFrame_ = false;
  bool outputPending_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> OpenZstdSource(FileBytes file) {
  return std::make_unique<ZstdSource>(std::move(file));
}

}  // namespace quillon
