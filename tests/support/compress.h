#pragma once

// Compressed fixtures, made with the same libraries the reader uses.

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::testing {

enum class Format { Gzip, Bzip2, Xz, Zstd };

inline const char* FormatName(Format format) {
  switch (format) {
    case Format::Gzip:
      return "gzip";
    case Format::Bzip2:
      return "bzip2";
    case Format::Xz:
      return "xz";
    case Format::Zstd:
      return "zstd";
  }
  return "";
}

inline const std::vector<Format>& AllFormats() {
  static const std::vector<Format> formats{Format::Gzip, Format::Bzip2, Format::Xz, Format::Zstd};
  return formats;
}

// One gzip member, bzip2 stream, xz stream or zstd frame holding `text`.
inline std::string Compress(Format format, std::string_view text) {
  std::string out;
  switch (format) {
    case Format::Gzip: {
      z_stream stream{};
      if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) break;
      out.resize(deflateBound(&stream, text.size()) + 64);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
      stream.avail_in = static_cast<uInt>(text.size());
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      const int result = deflate(&stream, Z_FINISH);
      out.resize(stream.total_out);
      deflateEnd(&stream);
      if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
      return out;
    }
    case Format::Bzip2: {
      unsigned size = static_cast<unsigned>(text.size() + text.size() / 100 + 700);
      out.resize(size);
      if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                                   static_cast<unsigned>(text.size()), 1, 0, 0) != BZ_OK) {
        throw std::runtime_error("bzip2 failed");
      }
      out.resize(size);
      return out;
    }
    case Format::Xz: {
      out.resize(lzma_stream_buffer_bound(text.size()));
      size_t size = 0;
      if (lzma_easy_buffer_encode(
              6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(text.data()),
              text.size(), reinterpret_cast<uint8_t*>(out.data()), &size, out.size()) != LZMA_OK) {
        throw std::runtime_error("xz failed");
      }
      out.resize(size);
      return out;
    }
    case Format::Zstd: {
      out.resize(ZSTD_compressBound(text.size()));
      const size_t size = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
      if (ZSTD_isError(size) != 0) throw std::runtime_error("zstd failed");
      out.resize(size);
      return out;
    }
  }
  throw std::runtime_error("compression failed");
}

// One gzip member whose header names a file, as the gzip tool writes it, with
// `level` 0 for stored blocks, whose size follows the text's byte for byte.
inline std::string GzipWithName(std::string_view text, const char* name, int level = 6) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflate failed");
  }
  gz_header header{};
  header.name = reinterpret_cast<Bytef*>(const_cast<char*>(name));
  header.os = 3;
  header.time = 0x6b227279;  // a modification time, as the gzip tool writes it
  deflateSetHeader(&stream, &header);
  std::string out(deflateBound(&stream, text.size()) + 64 + std::string_view(name).size(), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

// Each part compressed on its own and the results joined, as `cat a.gz b.gz`.
inline std::string CompressParts(Format format, const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += Compress(format, part);
  return out;
}

}  // namespace quillon::testing
