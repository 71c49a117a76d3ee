/*
 * Decompresses xz data with liblzma, one stream at a time, under a memory limit fixed when the
 * source is made. StartMember readies the decoder and Decode advances it by one call, reporting
 * the bytes taken and given. Lack of memory and unsupported options are raised as errors of their
 * own; other failures go back in the step as damage, beside the text that the same call still
 * produced.
 */
#include <lzma.h>

#include "engine/source/compressed_source.h"
#include "lineops/errors.h"

namespace quillon {

namespace {

const char* LzmaReason(lzma_ret result) {
  switch (result) {
    case LZMA_FORMAT_ERROR:
      return "the header is not that of xz data";
    case LZMA_DATA_ERROR:
      return "the compressed data are corrupt";
    // liblzma reports this once repeated calls can make no progress.
    case LZMA_BUF_ERROR:
      return "the data end in the middle";
    default:
      return "the data cannot be decompressed";
  }
}

// One stream at a time: the loop of the base class reads what follows it
// (padding, a further stream, or bytes that are not xz data).
class XzSource final : public CompressedSource {
 public:
  explicit XzSource(FileBytes file)
      : CompressedSource(std::move(file), SourceFormat::Xz), memoryLimit_(MemoryAllowance()) {}
  ~XzSource() override { lzma_end(&stream_); }
  XzSource(const XzSource&) = delete;
  XzSource& operator=(const XzSource&) = delete;

 private:
  void StartMember(std::string_view /*ahead*/) override {
    // Setting up a used lzma_stream again is allowed without lzma_end. With flags 0 the decoder
    // stops at the end of one stream.
    if (lzma_stream_decoder(&stream_, memoryLimit_, 0) != LZMA_OK) OutOfMemory();
  }

  Step Decode(std::string_view input, char* out, size_t size) override {
    stream_.next_in = reinterpret_cast<const uint8_t*>(input.data());
    stream_.avail_in = input.size();
    stream_.next_out = reinterpret_cast<uint8_t*>(out);
    stream_.avail_out = size;
    const lzma_ret result = lzma_code(&stream_, LZMA_RUN);
    if (result == LZMA_MEMLIMIT_ERROR) {
      CannotRead("needs " + MebibytesText(lzma_memusage(&stream_)) +
                 " of memory for the dictionary of its xz data, more than is available.");
    }
    if (result == LZMA_MEM_ERROR) OutOfMemory();
    if (result == LZMA_OPTIONS_ERROR) {
      CannotRead("holds xz data with options that this program cannot decompress.");
    }
    // The avail fields hold what is left over: with size 100 and avail_out 30, 70 bytes were
    // given.
    return {
        .taken = input.size() - stream_.avail_in,
        .given = size - stream_.avail_out,
        .memberEnded = result == LZMA_STREAM_END,
        .filled = stream_.avail_out == 0,
        .damage = result == LZMA_OK || result == LZMA_STREAM_END ? nullptr : LzmaReason(result)};
  }

  [[noreturn]] static void OutOfMemory() {
    throw CompressedDataError(NotEnoughMemory("decompressing the source").what());
  }

  // The initializer lets lzma_end run in the destructor even if no stream was ever started.
  lzma_stream stream_ = LZMA_STREAM_INIT;
  uint64_t memoryLimit_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenXzSource(FileBytes file) {
  return std::make_unique<XzSource>(std::move(file));
}

}  // namespace quillon
