/*
 * Decompresses bzip2 data with libbz2, one step at a time, for the member loop of
 * CompressedSource. That loop calls StartMember before the first Decode of each stream. Both work
 * on one bz_stream, which is released before the next stream is set up and again on destruction.
 */
#include <bzlib.h>

#include <algorithm>

#include "engine/source/compressed_source.h"
#include "lineops/errors.h"

namespace quillon {

namespace {

const char* Bzip2Reason(int result) {
  switch (result) {
    case BZ_DATA_ERROR:
      return "the compressed data are corrupt";
    case BZ_DATA_ERROR_MAGIC:
      return "the header is not that of bzip2 data";
    default:
      return "the data cannot be decompressed";
  }
}

class Bzip2Source final : public CompressedSource {
 public:
  explicit Bzip2Source(FileBytes file) : CompressedSource(std::move(file), SourceFormat::Bzip2) {}
  ~Bzip2Source() override { End(); }
  Bzip2Source(const Bzip2Source&) = delete;
  Bzip2Source& operator=(const Bzip2Source&) = delete;

 private:
  void StartMember(std::string_view /*ahead*/) override {
    End();
    // The zeros ask for no messages and for the faster algorithm, which takes more memory.
    // started_ is set only after success, so End does not release a stream that was never set up.
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) {
      throw CompressedDataError(NotEnoughMemory("decompressing the source").what());
    }
    started_ = true;
  }

  Step Decode(std::string_view input, char* out, size_t size) override {
    stream_.next_in = const_cast<char*>(input.data());
    stream_.avail_in = static_cast<unsigned>(std::min<size_t>(input.size(), UINT32_MAX));
    stream_.next_out = out;
    stream_.avail_out = static_cast<unsigned>(std::min<size_t>(size, UINT32_MAX));
    const unsigned inBefore = stream_.avail_in;
    const unsigned outBefore = stream_.avail_out;
    const int result = BZ2_bzDecompress(&stream_);
    if (result == BZ_MEM_ERROR) {
      throw CompressedDataError(NotEnoughMemory("decompressing the source").what());
    }
    // What was used is the drop in libbz2's counters: 1,000 bytes offered and 200 left means 800
    // taken.
    return {.taken = inBefore - stream_.avail_in,
            .given = outBefore - stream_.avail_out,
            .memberEnded = result == BZ_STREAM_END,
            .filled = stream_.avail_out == 0,
            .damage = result == BZ_OK || result == BZ_STREAM_END ? nullptr : Bzip2Reason(result)};
  }

  void End() {
    if (started_) BZ2_bzDecompressEnd(&stream_);
    // A zeroed stream has null allocation hooks, for which libbz2 uses its own.
    stream_ = bz_stream{};
    started_ = false;
  }

  bz_stream stream_{};
  bool started_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> OpenBzip2Source(FileBytes file) {
  return std::make_unique<Bzip2Source>(std::move(file));
}

}  // namespace quillon
