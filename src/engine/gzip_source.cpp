#include <zlib.h>

#include <algorithm>

#include "engine/compressed_source.h"
#include "lineops/errors.h"

namespace quillon {

namespace {

class GzipSource final : public CompressedSource {
 public:
  explicit GzipSource(FileBytes file) : CompressedSource(std::move(file), "gzip") {
    if (inflateInit2(&stream_, 15 + 16) != Z_OK) throw NotEnoughMemory("reading the source");
  }
  ~GzipSource() override { inflateEnd(&stream_); }
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  size_t Decode(char* out, size_t size) override {
    stream_.next_out = reinterpret_cast<Bytef*>(out);
    stream_.avail_out = static_cast<uInt>(std::min<size_t>(size, UINT32_MAX));
    const uInt wanted = stream_.avail_out;
    while (!finished_ && stream_.avail_out > 0) {
      // A full output may leave text inside the decoder: take it before more input.
      if (!outputPending_ && !FillInput()) {
        if (inMember_) CutShort();
        finished_ = true;
        break;
      }
      stream_.next_in = const_cast<Bytef*>(inputNext_);
      stream_.avail_in = static_cast<uInt>(inputLeft_);
      const uInt outBefore = stream_.avail_out;
      const int result = inflate(&stream_, Z_NO_FLUSH);
      const bool moved = stream_.next_in != inputNext_ || stream_.avail_out < outBefore;
      inputNext_ = stream_.next_in;
      inputLeft_ = stream_.avail_in;
      textBytes_ += outBefore - stream_.avail_out;
      if (result == Z_STREAM_END) {
        inflateReset(&stream_);  // a further member may follow, as zcat reads it
        inMember_ = false;
      } else if (result == Z_OK) {
        inMember_ = inMember_ || moved;
      } else if (result != Z_BUF_ERROR) {
        Damaged(stream_.msg != nullptr ? stream_.msg : "the data cannot be decompressed");
      }
      outputPending_ = stream_.avail_out == 0 || (outputPending_ && stream_.avail_out < outBefore);
    }
    return wanted - stream_.avail_out;
  }

 private:
  z_stream stream_{};
  bool inMember_ = false;
  bool outputPending_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> OpenGzipSource(FileBytes file) {
  return std::make_unique<GzipSource>(std::move(file));
}

}  // namespace quillon
