/*
 * Decompresses bzip2 data for the base class's Read, which calls Decode. One bz_stream is set up
 * at construction and kept between calls, so each Decode resumes where the last one stopped.
 * Streams that follow one another are joined into one text, and the end of the file is accepted
 * only between streams.
 */
#include <bzlib.h>

#include <algorithm>

#include "engine/compressed_source.h"
#include "lineops/errors.h"

namespace quillon {

namespace {

const char* Bzip2Reason(int result) {
  switch (result) {
    case BZ_DATA_ERROR:
      return "the compressed data are corrupt";
    case BZ_DATA_ERROR_MAGIC:
      return "the header is not that of bzip2 data";
    case BZ_MEM_ERROR:
      return "not enough memory to decompress";
    default:
      return "the data cannot be decompressed";
  }
}

class Bzip2Source final : public CompressedSource {
 public:
  explicit Bzip2Source(FileBytes file) : CompressedSource(std::move(file), "bzip2") { Begin(); }
  ~Bzip2Source() override { BZ2_bzDecompressEnd(&stream_); }
  Bzip2Source(const Bzip2Source&) = delete;
  Bzip2Source& operator=(const Bzip2Source&) = delete;

  size_t Decode(char* out, size_t size) override {
    stream_.next_out = out;
    stream_.avail_out = static_cast<unsigned>(std::min<size_t>(size, UINT32_MAX));
    const unsigned wanted = stream_.avail_out;
    while (!finished_ && stream_.avail_out > 0) {
      // A full output may leave text inside the decoder: take it before more input.
      if (!outputPending_ && !FillInput()) {
        if (inStream_) CutShort();
        finished_ = true;
        break;
      }
      stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(inputNext_));
      stream_.avail_in = static_cast<unsigned>(inputLeft_);
      const unsigned outBefore = stream_.avail_out;
      const int result = BZ2_bzDecompress(&stream_);
      const bool moved = stream_.avail_in < inputLeft_ || stream_.avail_out < outBefore;
      inputNext_ = reinterpret_cast<const unsigned char*>(stream_.next_in);
      inputLeft_ = stream_.avail_in;
      // Counted before the result is judged, because Read uses this count to hand out the text
      // decoded ahead of damage.
      textBytes_ += outBefore - stream_.avail_out;
      if (result == BZ_STREAM_END) {
        // A further stream may follow, as bzcat reads it.
        char* const nextOut = stream_.next_out;
        const unsigned availOut = stream_.avail_out;
        // Zeroing the stream wipes the output position too, hence the copies put back after Begin.
        BZ2_bzDecompressEnd(&stream_);
        stream_ = bz_stream{};
        Begin();
        stream_.next_out = nextOut;
        stream_.avail_out = availOut;
        inStream_ = false;
      } else if (result == BZ_OK) {
        // An idle call on a fresh stream must not set this, or the end of the file after it would
        // be reported as cut short.
        inStream_ = inStream_ || moved;
      } else {
        Damaged(Bzip2Reason(result));
      }
      // Stays set while calls keep yielding text and clears on one that yields none. If the last
      // stream ends just as the output fills, the next Decode makes one idle call, clears this and
      // finishes.
      outputPending_ = stream_.avail_out == 0 || (outputPending_ && stream_.avail_out < outBefore);
    }
    return wanted - stream_.avail_out;
  }

 private:
  void Begin() {
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw NotEnoughMemory("reading the source");
  }

  bz_stream stream_{};
  bool inStream_ = false;
  bool outputPending_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> OpenBzip2Source(FileBytes file) {
  return std::make_unique<Bzip2Source>(std::move(file));
}

}  // namespace quillon
