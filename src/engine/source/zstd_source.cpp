#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader, for the window and the dictionary
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>

#include "engine/source/compressed_source.h"
#include "lineops/errors.h"

namespace quillon {

namespace {

class ZstdSource final : public CompressedSource {
 public:
  explicit ZstdSource(FileBytes file)
      : CompressedSource(std::move(file), SourceFormat::Zstd),
        context_(ZSTD_createDCtx()),
        memoryLimit_(MemoryAllowance()) {
    if (context_ == nullptr) throw NotEnoughMemory("reading the source");
    // Windows up to 2 GiB, as `zstd -d --long=31` reads them; what a frame
    // needs is checked against memory when it starts.
    ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, ZSTD_WINDOWLOG_MAX_64);
  }
  ~ZstdSource() override { ZSTD_freeDCtx(context_); }
  ZstdSource(const ZstdSource&) = delete;
  ZstdSource& operator=(const ZstdSource&) = delete;

 private:
  void StartMember(std::string_view ahead) override {
    ZSTD_frameHeader header{};
    window_ = 0;
    if (ZSTD_getFrameHeader(&header, ahead.data(), ahead.size()) != 0) return;
    if (header.frameType != ZSTD_frame) return;
    if (header.dictID != 0) {
      CannotRead("needs the zstd dictionary with id " + std::to_string(header.dictID) +
                 " to be decompressed; reading with a dictionary is not supported.");
    }
    window_ = header.windowSize;
    if (window_ > memoryLimit_) WindowTooLarge();
  }

  Step Decode(std::string_view input, char* out, size_t size) override {
    // At most one block's worth of text per call: a call that fails gives back
    // nothing, so the text before damaged data is kept only when it comes out
    // of earlier calls.
    ZSTD_outBuffer output{out, std::min<size_t>(size, ZSTD_BLOCKSIZE_MAX), 0};
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    const size_t result = ZSTD_decompressStream(context_, &output, &in);
    if (ZSTD_isError(result) != 0) {
      const ZSTD_ErrorCode code = ZSTD_getErrorCode(result);
      if (code == ZSTD_error_memory_allocation ||
          code == ZSTD_error_frameParameter_windowTooLarge) {
        WindowTooLarge();
      }
      if (code == ZSTD_error_dictionary_wrong) {
        CannotRead(
            "needs a zstd dictionary to be decompressed; reading with a dictionary is not "
            "supported.");
      }
      Damaged(ZSTD_getErrorName(result));
    }
    // 0: the frame ended, and all its text is out.
    return {.taken = in.pos,
            .given = output.pos,
            .memberEnded = result == 0,
            .filled = output.pos == output.size};
  }

  [[noreturn]] void WindowTooLarge() const {
    if (window_ == 0) throw CompressedDataError(NotEnoughMemory("decompressing the source").what());
    CannotRead("needs a zstd window of " + MebibytesText(window_) +
               " to be decompressed, more memory than is available.");
  }

  ZSTD_DCtx* context_;
  uint64_t memoryLimit_;
  uint64_t window_ = 0;  // of the frame being read, when known
};

}  // namespace

std::unique_ptr<ByteSource> OpenZstdSource(FileBytes file) {
  return std::make_unique<ZstdSource>(std::move(file));
}

}  // namespace quillon
