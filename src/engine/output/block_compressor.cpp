#include "engine/output/block_compressor.h"

#include <isa-l/igzip_lib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

namespace quillon {

namespace {

// Measured on blocks of 700 KB (a buffer of 10,000 lines) of the benchmark
// sample, one core, side by side: zstd level 1 214 MB/s to 42.2 % of the
// size, level 3 93 MB/s to 36.1 %; ISA-L level 1 294 MB/s to 42.9 %,
// libdeflate level 1 133 MB/s to 40.2 %. The writing thread must keep up
// with the pass, so the fastest levels: ISA-L (already read with) and zstd 1.
constexpr int kZstdLevel = 1;
constexpr int kDeflateLevel = 1;
constexpr uint32_t kDeflateLevelBufferSize = ISAL_DEF_LVL1_DEFAULT;

// ISA-L takes at most 4 GiB a call; a block may be larger.
constexpr size_t kDeflateChunk = size_t{1} << 30;

}  // namespace

BlockCompressor::BlockCompressor() = default;

BlockCompressor::~BlockCompressor() {
  ZSTD_freeCCtx(zstd_);
}

std::string_view BlockCompressor::Compress(OutputFormat format, std::string_view text) {
  out_.Clear();
  return format == OutputFormat::Zstd ? Zstd(text) : Gzip(text);
}

std::string_view BlockCompressor::Gzip(std::string_view text) {
  if (deflateLevelBuffer_.empty()) deflateLevelBuffer_.resize(kDeflateLevelBufferSize);
  isal_zstream stream{};
  isal_deflate_init(&stream);
  stream.level = kDeflateLevel;
  stream.level_buf = deflateLevelBuffer_.data();
  stream.level_buf_size = kDeflateLevelBufferSize;
  stream.gzip_flag = IGZIP_GZIP;  // header, then CRC32 and length after the data
  stream.flush = NO_FLUSH;

  const auto* next = reinterpret_cast<const uint8_t*>(text.data());
  size_t left = text.size();
  while (stream.internal_state.state != ZSTATE_END) {
    if (stream.avail_in == 0 && stream.end_of_stream == 0) {
      const size_t chunk = std::min(left, kDeflateChunk);
      stream.next_in = const_cast<uint8_t*>(next);
      stream.avail_in = static_cast<uint32_t>(chunk);
      next += chunk;
      left -= chunk;
      stream.end_of_stream = left == 0 ? 1 : 0;
    }
    // Room for the chunk as it stands (text that does not shrink grows by a
    // few bytes per 64 KiB) and the header and trailer.
    const size_t room = size_t{stream.avail_in} + stream.avail_in / 16 + 4096;
    stream.next_out = reinterpret_cast<uint8_t*>(out_.Reserve(room));
    stream.avail_out = static_cast<uint32_t>(room);
    if (const int result = isal_deflate(&stream); result != COMP_OK) {
      throw std::runtime_error("gzip compression failed (" + std::to_string(result) + ")");
    }
    out_.Commit(room - stream.avail_out);
  }
  return out_.view();
}

std::string_view BlockCompressor::Zstd(std::string_view text) {
  if (zstd_ == nullptr) {
    zstd_ = ZSTD_createCCtx();
    if (zstd_ == nullptr) throw std::bad_alloc();
    ZSTD_CCtx_setParameter(zstd_, ZSTD_c_compressionLevel, kZstdLevel);
    ZSTD_CCtx_setParameter(zstd_, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(zstd_, ZSTD_c_contentSizeFlag, 1);
  }
  const size_t bound = ZSTD_compressBound(text.size());
  char* const at = out_.Reserve(bound);
  const size_t size = ZSTD_compress2(zstd_, at, bound, text.data(), text.size());
  if (ZSTD_isError(size) != 0) {
    if (ZSTD_getErrorCode(size) == ZSTD_error_memory_allocation) throw std::bad_alloc();
    throw std::runtime_error(std::string("zstd compression failed (") + ZSTD_getErrorName(size) +
                             ")");
  }
  out_.Commit(size);
  return out_.view();
}

}  // namespace quillon
