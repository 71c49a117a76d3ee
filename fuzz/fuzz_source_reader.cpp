// SourceReader against a byte-by-byte line splitter.
//
// Input: the first byte picks the reader's block size (1 to 255 bytes, so that
// line ends fall on block edges often; 255 picks the default block), the rest
// is the source file.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/source/source_reader.h"
#include "fuzz_support.h"
#include "support/reference_lines.h"

namespace {

using quillon::fuzz::Escaped;

using quillon::testing::ReferenceLines;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const quillon::fuzz::MemoryFile file;
  if (size == 0) return 0;
  const size_t blockSize = data[0] == 255 ? quillon::SourceReader::kDefaultBlockSize : data[0] + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Compressed data are read as the text they hold: fuzz_compressed_reader's part.
  if (quillon::FormatOf(bytes) != quillon::SourceFormat::Plain) return 0;
  file.Assign(bytes);

  const std::vector<std::string> expected = ReferenceLines(bytes);
  std::vector<std::string> got;
  {
    quillon::SourceReader reader(file.path(), blockSize);
    std::vector<std::string_view> lines;
    while (reader.Next(lines)) {
      FUZZ_CHECK(!lines.empty(), "Next returned true with no line");
      for (size_t i = 1; i < lines.size(); ++i) {
        // The mask matcher relies on a run's lines lying in order in one piece
        // of memory, with a line end between any two.
        FUZZ_CHECK(lines[i].data() > lines[i - 1].data() + lines[i - 1].size(),
                   "line %zu of a run does not follow the one before it", i);
      }
      got.insert(got.end(), lines.begin(), lines.end());
      FUZZ_CHECK(got.size() <= expected.size(), "more lines than the reference (%zu)",
                 expected.size());
    }
    FUZZ_CHECK(!reader.Next(lines) && lines.empty(), "Next went on after the end");
    reader.Close();
  }

  FUZZ_CHECK(got.size() == expected.size(), "block %zu: %zu lines, reference %zu", blockSize,
             got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    FUZZ_CHECK(got[i] == expected[i], "block %zu, line %zu: %s, reference %s", blockSize, i,
               Escaped(got[i]).c_str(), Escaped(expected[i]).c_str());
  }
  return 0;
}
