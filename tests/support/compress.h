#pragma once

// Compressed fixtures, made with the same libraries the reader uses.

#include <bzlib.h>
#include <lz4frame.h>
#include <lzma.h>
#include <zlib.h>
#ifndef ZSTD_STATIC_LINKING_ONLY
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#endif
#include <zstd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::testing {

enum class Format { Gzip, Bzip2, Xz, Zstd, Lz4 };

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
    case Format::Lz4:
      return "lz4";
  }
  return "";
}

inline const std::vector<Format>& AllFormats() {
  static const std::vector<Format> formats{Format::Gzip, Format::Bzip2, Format::Xz, Format::Zstd,
                                           Format::Lz4};
  return formats;
}

// One gzip member, bzip2 stream, xz stream, zstd or lz4 frame holding `text`.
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
    case Format::Lz4: {
      // With the checksum of the content, as the lz4 tool writes frames.
      LZ4F_preferences_t preferences{};
      preferences.frameInfo.contentChecksumFlag = LZ4F_contentChecksumEnabled;
      out.resize(LZ4F_compressFrameBound(text.size(), &preferences));
      const size_t size =
          LZ4F_compressFrame(out.data(), out.size(), text.data(), text.size(), &preferences);
      if (LZ4F_isError(size) != 0) throw std::runtime_error("lz4 failed");
      out.resize(size);
      return out;
    }
  }
  throw std::runtime_error("compression failed");
}

// One gzip member with the optional header fields given (an empty name or
// comment is left out, an extra field is there when given, even empty), with
// `level` 0 for stored blocks, whose size follows the text's byte for byte.
inline std::string GzipWithHeader(std::string_view text, const std::string& name,
                                  const std::string& comment,
                                  const std::optional<std::string>& extra, bool headerCrc,
                                  int level = 6) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflate failed");
  }
  gz_header header{};
  if (!name.empty()) header.name = reinterpret_cast<Bytef*>(const_cast<char*>(name.c_str()));
  if (!comment.empty()) {
    header.comment = reinterpret_cast<Bytef*>(const_cast<char*>(comment.c_str()));
  }
  if (extra) {
    header.extra = reinterpret_cast<Bytef*>(const_cast<char*>(extra->data()));
    header.extra_len = static_cast<uInt>(extra->size());
  }
  header.hcrc = headerCrc ? 1 : 0;
  header.os = 3;
  header.time = 0x6b227279;  // a modification time, as the gzip tool writes it
  deflateSetHeader(&stream, &header);
  const size_t fields = name.size() + comment.size() + (extra ? extra->size() : 0);
  std::string out(deflateBound(&stream, text.size()) + 64 + fields, '\0');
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

// One gzip member whose header names a file, as the gzip tool writes it.
inline std::string GzipWithName(std::string_view text, const char* name, int level = 6) {
  return GzipWithHeader(text, name, "", std::nullopt, false, level);
}

// A skippable frame of zstd and lz4 data (magic 0x184D2A50 + `variant`)
// holding `size` bytes that are not text.
inline std::string SkippableFrame(size_t size, unsigned variant = 0) {
  std::string frame;
  const auto add32 = [&frame](uint32_t value) {
    for (int i = 0; i < 4; ++i) frame += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  add32(0x184D2A50u + variant);
  add32(static_cast<uint32_t>(size));
  for (size_t i = 0; i < size; ++i) frame += static_cast<char>('\x80' + i % 97);
  return frame;
}

// Each part compressed on its own and the results joined, as `cat a.gz b.gz`.
inline std::string CompressParts(Format format, const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += Compress(format, part);
  return out;
}

// The text of a whole file of gzip members or zstd frames one after another,
// read strictly: every member's or frame's checksum and length must agree and
// nothing may follow the last one. Throws std::runtime_error otherwise.
inline std::string DecompressAll(Format format, std::string_view data) {
  std::string text;
  if (format == Format::Gzip) {
    while (!data.empty()) {
      z_stream stream{};
      if (inflateInit2(&stream, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2");
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      stream.avail_in = static_cast<uInt>(data.size());
      int result = Z_OK;
      while (result == Z_OK) {
        char out[65536];
        stream.next_out = reinterpret_cast<Bytef*>(out);
        stream.avail_out = sizeof out;
        result = inflate(&stream, Z_NO_FLUSH);
        text.append(out, sizeof out - stream.avail_out);
      }
      data.remove_prefix(data.size() - stream.avail_in);
      inflateEnd(&stream);
      if (result != Z_STREAM_END) throw std::runtime_error("damaged or cut gzip member");
    }
    return text;
  }
  if (format != Format::Zstd) throw std::runtime_error("DecompressAll: gzip or zstd only");
  ZSTD_DCtx* const context = ZSTD_createDCtx();
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  size_t result = 0;
  while (in.pos < in.size) {
    char out[65536];
    ZSTD_outBuffer output{out, sizeof out, 0};
    result = ZSTD_decompressStream(context, &output, &in);
    if (ZSTD_isError(result) != 0) {
      ZSTD_freeDCtx(context);
      throw std::runtime_error(std::string("damaged zstd frame: ") + ZSTD_getErrorName(result));
    }
    text.append(out, output.pos);
  }
  ZSTD_freeDCtx(context);
  if (result != 0) throw std::runtime_error("cut zstd frame");
  return text;
}

// Whether each zstd frame of `data` states its content size and carries a
// checksum.
inline bool ZstdFramesHaveSizeAndChecksum(std::string_view data) {
  while (!data.empty()) {
    ZSTD_frameHeader header{};
    const size_t frame = ZSTD_findFrameCompressedSize(data.data(), data.size());
    if (ZSTD_isError(frame) != 0 || ZSTD_getFrameHeader(&header, data.data(), data.size()) != 0 ||
        header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN || header.checksumFlag == 0) {
      return false;
    }
    data.remove_prefix(frame);
  }
  return true;
}

}  // namespace quillon::testing
