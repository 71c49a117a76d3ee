// SourceReader on gzip, bzip2, xz, zstd and lz4 data against the plain reading
// of the text they hold; damaged data end the reading with the message that
// names the format, never with anything else.
//
// Input: byte 0: bits 0-2 the format (modulo 5), bits 3-6 the block size
// (1..15, 15: the default block), bit 7 damage one byte of the compressed
// data; byte 1: where the text is split into two members (or the damaged byte
// lies), as a share of 255; byte 2, for zstd and lz4: skippable frames before
// the first member (bit 0), between the two (bit 1) and after the second
// (bit 2), each holding bits 3-7 bytes; the rest is the text.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/source/source_reader.h"
#include "fuzz_support.h"
#include "lineops/errors.h"
#include "support/compress.h"
#include "support/reference_lines.h"

namespace {

using quillon::fuzz::Escaped;
using quillon::testing::Compress;
using quillon::testing::Format;
using quillon::testing::FormatName;
using quillon::testing::ReferenceLines;
using quillon::testing::SkippableFrame;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const quillon::fuzz::MemoryFile file;
  if (size < 3) return 0;
  const auto format = static_cast<Format>((data[0] & 7) % 5);
  const size_t blockBits = (data[0] >> 3) & 15;
  const size_t blockSize =
      blockBits == 15 ? quillon::SourceReader::kDefaultBlockSize : blockBits + 1;
  const bool damage = (data[0] & 0x80) != 0;
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
  const size_t split = text.size() * data[1] / 255;
  const bool skippable = format == Format::Zstd || format == Format::Lz4;
  const auto skippableAt = [&](unsigned bit) {
    return skippable && (data[2] & bit) != 0 ? SkippableFrame(data[2] >> 3, bit) : std::string();
  };

  std::string compressed = skippableAt(1) + Compress(format, text.substr(0, split)) +
                           skippableAt(2) + Compress(format, text.substr(split)) + skippableAt(4);
  if (damage) {
    compressed[compressed.size() * data[1] / 256] ^= static_cast<char>(0x5A);
  }
  file.Assign(compressed);

  const std::vector<std::string> expected = ReferenceLines(text);
  std::vector<std::string> got;
  bool failed = false;
  int64_t ignored = 0;
  {
    quillon::SourceReader reader(file.path(), blockSize);
    std::vector<std::string_view> lines;
    try {
      while (reader.Next(lines)) {
        got.insert(got.end(), lines.begin(), lines.end());
      }
      ignored = reader.IgnoredBytes();
    } catch (const quillon::CommandError& error) {
      // Damage, or a damaged header that asks for a window, a dictionary or
      // memory that cannot be had, which the message names.
      // lz4 data that start with a skippable frame are told from zstd by the
      // frame after it, which the damage may have hit.
      const std::string message = error.what();
      const std::string path = "The source file \"" + file.path() + "\" ";
      const auto damagedAs = [&](Format as) {
        return message.starts_with(path + "is not valid " + FormatName(as) + " data after ");
      };
      FUZZ_CHECK(damagedAs(format) ||
                     (format == Format::Lz4 && (data[2] & 1) != 0 && damagedAs(Format::Zstd)) ||
                     message.starts_with(path + "needs ") ||
                     message.starts_with("Not enough memory for decompressing the source"),
                 "unexpected message: %s", error.what());
      failed = true;
    }
    reader.Close();
  }
  // Damaged data may still decode: deflate, lz4 blocks and unchecked zstd
  // frames say so only at the member's end, byte 26 may end the text before a
  // damaged second member, and a damaged magic makes the data plain text.
  if (damage) return 0;
  FUZZ_CHECK(!failed, "%s: whole data reported as damaged", FormatName(format));
  FUZZ_CHECK(ignored == 0, "%s: %lld bytes after whole data", FormatName(format),
             static_cast<long long>(ignored));
  FUZZ_CHECK(got.size() == expected.size(), "%s, block %zu: %zu lines, reference %zu",
             FormatName(format), blockSize, got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    FUZZ_CHECK(got[i] == expected[i], "%s, block %zu, line %zu: %s, reference %s",
               FormatName(format), blockSize, i, Escaped(got[i]).c_str(),
               Escaped(expected[i]).c_str());
  }
  return 0;
}
