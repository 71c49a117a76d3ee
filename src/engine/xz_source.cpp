/*
 * Decodes xz data into text with liblzma, feeding it from the base class's input and filling the
 * caller's buffer piece by piece.
 */
#include <lzma.h>

#include "engine/compressed_source.h"
#include "lineops/errors.h"

namespace quillon {

namespace {

const char* LzmaReason(lzma_ret result) {
  switch (result) {
    case LZMA_FORMAT_ERROR:
      return "the header is not that of xz data";
    case LZMA_OPTIONS_ERROR:
      return "unsupported compression options";
    case LZMA_DATA_ERROR:
      return "the compressed data are corrupt";
    // Each call offers room for output, so the decoder can stall only for want of input: the data
    // ran out before the last stream was whole.
    case LZMA_BUF_ERROR:
      return "the data end in the middle";
    case LZMA_MEMLIMIT_ERROR:
    case LZMA_MEM_ERROR:
      return "not enough memory to decompress";
    default:
      return "the data cannot be decompressed";
  }
}

class XzSource final : public CompressedSource {
 public:
  explicit XzSource(FileBytes file) : CompressedSource(std::move(file), "xz") {
    // UINT64_MAX sets no memory limit. With LZMA_CONCATENATED the decoder goes on to a following
    // stream and reports LZMA_STREAM_END only after it was given LZMA_FINISH.
    if (lzma_stream_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) {
      throw NotEnoughMemory("reading the source");
    }
  }
  ~XzSource() override { lzma_end(&stream_); }
  XzSource(const XzSource&) = delete;
  XzSource& operator=(const XzSource&) = delete;

  size_t Decode(char* out, size_t size) override {
    stream_.next_out = reinterpret_cast<uint8_t*>(out);
    stream_.avail_out = size;
    while (!finished_ && stream_.avail_out > 0) {
      // Once set, inputEnded_ stays set: LZMA_FINISH has to be kept up while the decoder still has
      // text to give.
      if (!inputEnded_ && inputLeft_ == 0 && !FillInput()) inputEnded_ = true;
      stream_.next_in = inputNext_;
      stream_.avail_in = inputLeft_;
      // Told of the input's end, the decoder says whether the last stream was whole.
      const size_t outBefore = stream_.avail_out;
      const lzma_ret result = lzma_code(&stream_, inputEnded_ ? LZMA_FINISH : LZMA_RUN);
      inputNext_ = stream_.next_in;
      inputLeft_ = stream_.avail_in;
      textBytes_ += static_cast<int64_t>(outBefore - stream_.avail_out);
      if (result == LZMA_STREAM_END) {
        finished_ = true;
      } else if (result != LZMA_OK) {
        Damaged(LzmaReason(result));
      }
    }
    // Less than size only when the data have ended; later calls then return 0.
    return size - stream_.avail_out;
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool inputEnded_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> OpenXzSource(FileBytes file) {
  return std::make_unique<XzSource>(std::move(file));
}

}  // namespace quillon
