#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/output/byte_buffer.h"
#include "engine/output/output_format.h"

struct ZSTD_CCtx_s;

namespace quillon {

// Turns one block of a target into one complete gzip member (with its CRC32
// and length) or one zstd frame (with its content size and checksum), so that
// a file made of such blocks is valid after each of them and can be appended
// to later. The compressors' states live here and are reused from block to
// block, whatever the target: no state is kept per target.
class BlockCompressor {
 public:
  BlockCompressor();
  ~BlockCompressor();
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;

  // The compressed form of `text` in `format` (Gzip or Zstd), valid until the
  // next call. Throws std::bad_alloc when memory runs short.
  std::string_view Compress(OutputFormat format, std::string_view text);

 private:
  std::string_view Gzip(std::string_view text);
  std::string_view Zstd(std::string_view text);

  ZSTD_CCtx_s* zstd_ = nullptr;  // made at the first zstd block
  std::vector<uint8_t> deflateLevelBuffer_;
  ByteBuffer out_;
};

}  // namespace quillon
