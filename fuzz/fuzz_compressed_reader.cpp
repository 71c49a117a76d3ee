// SourceReader on gzip, bzip2, xz and zstd data against the plain reading of
// the text they hold; damaged data end the reading with the message that names
// the format, never with anything else.
//
// Input: byte 0: bits 0-1 the format, bits 2-6 the block size (1..31, 31: the
// default block), bit 7 damage one byte of the compressed data; byte 1: where
// the text is split into two members (or the damaged byte lies), as a share of
// 255; the rest is the text.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/source_reader.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const quillon::fuzz::MemoryFile file;
  if (size < 2) return 0;
  const auto format = static_cast<Format>(data[0] & 3);
  const size_t blockBits = (data[0] >> 2) & 31;
  const size_t blockSize =
      blockBits == 31 ? quillon::SourceReader::kDefaultBlockSize : blockBits + 1;
  const bool damage = (data[0] & 0x80) != 0;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t split = text.size() * data[1] / 255;

  std::string compressed =
      Compress(format, text.substr(0, split)) + Compress(format, text.substr(split));
  if (damage) {
    compressed[compressed.size() * data[1] / 256] ^= static_cast<char>(0x5A);
  }
  file.Assign(compressed);

  const std::vector<std::string> expected = ReferenceLines(text);
  std::vector<std::string> got;
  bool failed = false;
  {
    quillon::SourceReader reader(file.path(), blockSize);
    std::vector<std::string_view> lines;
    try {
      while (reader.Next(lines)) {
        got.insert(got.end(), lines.begin(), lines.end());
      }
    } catch (const quillon::CommandError& error) {
      const std::string start = "The source file \"" + file.path() + "\" is not valid " +
                                FormatName(format) + " data after ";
      FUZZ_CHECK(std::string(error.what()).starts_with(start), "unexpected message: %s",
                 error.what());
      failed = true;
    }
    reader.Close();
  }
  // Damaged data may still decode: deflate and unchecked zstd frames say so
  // only at the member's end, and byte 26 may end the text before that.
  if (damage) return 0;
  FUZZ_CHECK(!failed, "%s: whole data reported as damaged", FormatName(format));
  FUZZ_CHECK(got.size() == expected.size(), "%s, block %zu: %zu lines, reference %zu",
             FormatName(format), blockSize, got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    FUZZ_CHECK(got[i] == expected[i], "%s, block %zu, line %zu: %s, reference %s",
               FormatName(format), blockSize, i, Escaped(got[i]).c_str(),
               Escaped(expected[i]).c_str());
  }
  return 0;
}
