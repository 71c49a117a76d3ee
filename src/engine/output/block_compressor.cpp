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

}  // namespace

BlockCompressor::BlockCompressor() = default;

BlockCompressor::~BlockCompressor() {
  ZSTD_freeCCtx(zstd_);
}

std::string_view BlockCompressor::Compress(OutputFormat format,
                                           std::span<const std::string_view> pieces) {
  size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  outSize_ = 0;
  if (format == OutputFormat::Zstd) {
    Zstd(pieces, size);
  } else {
    Gzip(pieces, size);
  }
  return {out_.data(), outSize_};
}

void BlockCompressor::Gzip(std::span<const std::string_view> pieces, size_t size) {
  if (deflateLevelBuffer_.empty()) deflateLevelBuffer_.resize(kDeflateLevelBufferSize);
  isal_zstream stream{};
  isal_deflate_init(&stream);
  stream.level = kDeflateLevel;
  stream.level_buf = deflateLevelBuffer_.data();
  stream.level_buf_size = kDeflateLevelBufferSize;
  stream.gzip_flag = IGZIP_GZIP;  // header, then CRC32 and length after the data
  stream.flush = NO_FLUSH;

  // Room for the text as it stands (text that does not shrink grows by a few
  // bytes per 64 KiB) and the header and trailer; grown should it not do.
  if (out_.size() < size + size / 16 + 4096) out_.resize(size + size / 16 + 4096);
  size_t next = 0;  // the piece to give next; pieces are chunks, far below 4 GiB
  while (stream.internal_state.state != ZSTATE_END) {
    if (stream.avail_in == 0 && stream.end_of_stream == 0) {
      if (next < pieces.size()) {
        stream.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(pieces[next].data()));
        stream.avail_in = static_cast<uint32_t>(pieces[next].size());
        ++next;
      }
      stream.end_of_stream = next == pieces.size() ? 1 : 0;
    }
    if (out_.size() - outSize_ < 4096) out_.resize(out_.size() * 2);
    const size_t room = std::min<size_t>(out_.size() - outSize_, UINT32_MAX);
    stream.next_out = reinterpret_cast<uint8_t*>(out_.data() + outSize_);
    stream.avail_out = static_cast<uint32_t>(room);
    if (const int result = isal_deflate(&stream); result != COMP_OK) {
      throw std::runtime_error("gzip compression failed (" + std::to_string(result) + ")");
    }
    outSize_ += room - stream.avail_out;
  }
}

void BlockCompressor::Zstd(std::span<const std::string_view> pieces, size_t size) {
  if (zstd_ == nullptr) {
    zstd_ = ZSTD_createCCtx();
    if (zstd_ == nullptr) throw std::bad_alloc();
    ZSTD_CCtx_setParameter(zstd_, ZSTD_c_compressionLevel, kZstdLevel);
    ZSTD_CCtx_setParameter(zstd_, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(zstd_, ZSTD_c_contentSizeFlag, 1);
  }
  const auto check = [](size_t result) {
    if (ZSTD_isError(result) == 0) return result;
    if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) throw std::bad_alloc();
    throw std::runtime_error(std::string("zstd compression failed (") + ZSTD_getErrorName(result) +
                             ")");
  };
  // The frame header carries the size given here; a frame ended with the
  // whole bound as room is ended in one call.
  check(ZSTD_CCtx_reset(zstd_, ZSTD_reset_session_only));
  check(ZSTD_CCtx_setPledgedSrcSize(zstd_, size));
  const size_t bound = ZSTD_compressBound(size);
  if (out_.size() < bound) out_.resize(bound);
  ZSTD_outBuffer out{out_.data(), bound, 0};
  for (size_t i = 0; i < pieces.size(); ++i) {
    const bool last = i + 1 == pieces.size();
    ZSTD_inBuffer in{pieces[i].data(), pieces[i].size(), 0};
    while (in.pos < in.size || last) {
      const size_t left =
          check(ZSTD_compressStream2(zstd_, &out, &in, last ? ZSTD_e_end : ZSTD_e_continue));
      if (last && left == 0) break;
    }
  }
  if (pieces.empty()) {
    ZSTD_inBuffer in{nullptr, 0, 0};
    while (check(ZSTD_compressStream2(zstd_, &out, &in, ZSTD_e_end)) != 0) {
    }
  }
  outSize_ = out.pos;
}

}  // namespace quillon
