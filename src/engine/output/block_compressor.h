#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

  // The compressed form of the text made of `pieces` in order, in `format`
  // (Gzip or Zstd), valid until the next call. Throws std::bad_alloc when
  // memory runs short.
  std::string_view Compress(OutputFormat format, std::span<const std::string_view> pieces);

 private:
  void Gzip(std::span<const std::string_view> pieces, size_t size);
  void Zstd(std::span<const std::string_view> pieces, size_t size);

  ZSTD_CCtx_s* zstd_ = nullptr;  // made at the first zstd block
  std::vector<uint8_t> deflateLevelBuffer_;
  // The last block's compressed form; it keeps the room of the largest one.
  std::vector<char> out_;
  size_t outSize_ = 0;
};

}  // namespace quillon
