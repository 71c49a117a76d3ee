#include "engine/source/source_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <system_error>

#include "support/compress.h"
#include "support/reference_lines.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::TempDir;
using testing::WriteFile;

std::vector<std::string> ReadAll(const std::string& path, size_t blockSize) {
  SourceReader reader(path, blockSize);
  std::vector<std::string> all;
  std::vector<std::string_view> lines;
  while (reader.Next(lines)) {
    for (size_t i = 1; i < lines.size(); ++i) {
      // Lines of one run lie in order in one piece of memory.
      EXPECT_GE(lines[i].data(), lines[i - 1].data() + lines[i - 1].size());
    }
    all.insert(all.end(), lines.begin(), lines.end());
  }
  reader.Close();
  return all;
}

using testing::ReferenceLines;

struct ReadingCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(SourceReaderTest, FollowsTheReadingRules) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<ReadingCase> cases = {
      {"empty file", "", {}},
      {"CR LF ended", "a\r\nb\r\n", {"a", "b"}},
      {"no final line end", "a\r\nb", {"a", "b"}},
      {"two empty lines", "\r\n\r\n", {"", ""}},
      {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"lone CR", "a\rb", {"a", "b"}},
      {"lone LF", "a\nb\n", {"a", "b"}},
      {"CR at the very end", "a\r", {"a"}},
      {"byte 26 mid line", "1\n2\n3\n4\nfi\x1Ave\nsix\n", {"1", "2", "3", "4", "fi"}},
      {"byte 26 at line start",
       "a\n\x1A"
       "b\n",
       {"a"}},
      {"byte 26 first",
       "\x1A"
       "abc",
       {}},
      {"byte-order mark stays", bom + "x\n", {bom + "x"}},
      {"NUL and high bytes", std::string("a\0b\xFF\n", 5), {std::string("a\0b\xFF", 4)}},
      {"only a line end", "\n", {""}},
  };
  TempDir dir;
  for (const ReadingCase& c : cases) {
    const std::string path = dir.File("source.txt");
    WriteFile(path, c.bytes);
    for (const size_t block : {size_t{1}, size_t{2}, size_t{3}, SourceReader::kDefaultBlockSize}) {
      EXPECT_EQ(ReadAll(path, block), c.lines) << c.name << ", block " << block;
    }
  }
}

TEST(SourceReaderTest, AgreesWithByteByByteSplitterOnRandomBytes) {
  const char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n', 0, '\xFF', 26};
  std::mt19937 random(1);
  TempDir dir;
  const std::string path = dir.File("random.txt");
  for (int round = 0; round < 600; ++round) {
    // From round 300 on: longer texts of plain lines ended by LF, with a rare
    // CR or byte 26, so that most 64-byte steps hold no other line break;
    // lines of about 2 to 128 bytes, so that a step holds from none to dozens
    // of line ends.
    const bool sparse = round >= 300;
    const unsigned lineEvery = 2u << (round % 7);
    std::string bytes(random() % (sparse ? 700 : 200), ' ');
    const bool withEnd = round % 3 == 0;
    for (char& c : bytes) {
      if (sparse && random() % 64 != 0) {
        c = random() % lineEvery == 0 ? '\n' : 'a';
      } else {
        c = alphabet[random() % (withEnd ? sizeof alphabet : sizeof alphabet - 1)];
      }
    }
    WriteFile(path, bytes);
    const size_t block = 1 + random() % (sparse ? 300 : 70);
    ASSERT_EQ(ReadAll(path, block), ReferenceLines(bytes)) << "round " << round;
  }
}

// Plain lines are cut a 64-byte step at a time and gathered in batches of
// about a thousand: runs of many more lines, of lengths that give a step from
// none to dozens of line ends, come out whole and in order.
TEST(SourceReaderTest, ThousandsOfPlainLinesInOneRun) {
  std::mt19937 random(2);
  TempDir dir;
  const std::string path = dir.File("plain.txt");
  for (const unsigned lineEvery : {2u, 9u, 61u, 200u}) {
    std::string bytes(300000, 'a');
    for (char& c : bytes) {
      if (random() % lineEvery == 0) c = '\n';
    }
    WriteFile(path, bytes);
    for (const size_t block : {SourceReader::kDefaultBlockSize, size_t{5000}}) {
      EXPECT_EQ(ReadAll(path, block), ReferenceLines(bytes)) << lineEvery << ", block " << block;
    }
  }
}

// Line breaks are looked for 64 bytes at a time from the start of a block: a
// CR LF pair split by such a step is one line end, before plain lines.
TEST(SourceReaderTest, CrLfAcrossASixtyFourByteStep) {
  TempDir dir;
  const std::string path = dir.File("split.txt");
  std::string plain;
  for (int i = 0; i < 40; ++i) plain += "line" + std::to_string(i) + "\n";
  for (const size_t first : {62, 63, 64, 127}) {
    const std::string bytes = std::string(first, 'x') + "\r\n" + plain;
    WriteFile(path, bytes);
    for (const size_t block : {size_t{1} << 20, size_t{100}}) {
      EXPECT_EQ(ReadAll(path, block), ReferenceLines(bytes)) << first << ", block " << block;
    }
  }
}

TEST(SourceReaderTest, LongLineLargerThanTheBlock) {
  TempDir dir;
  const std::string path = dir.File("long.txt");
  const std::string longLine(100000, 'x');
  WriteFile(path, "a\n" + longLine + "\r\nb");
  EXPECT_EQ(ReadAll(path, 64), (std::vector<std::string>{"a", longLine, "b"}));
}

// The buffers are not cleared when made and are reused block after block (a
// source of more than a block and a quarter, plain or compressed, has them on
// huge pages): what follows the last line in memory, which a copy in whole
// steps reads, is its line end and then zeros, never text of an earlier block.
TEST(SourceReaderTest, LastLineIsFollowedByZerosNotOldText) {
  TempDir dir;
  std::mt19937 random(3);
  struct Size {
    int earlierLines;
    std::vector<size_t> blocks;
  };
  const size_t standard = SourceReader::kDefaultBlockSize;
  for (const Size& size : {Size{40, {200, 1000, standard}}, Size{12000, {standard}}}) {
    const int earlierLines = size.earlierLines;
    // Letters at random, so that the compressed file is as long as a block.
    std::string earlier;
    for (int i = 0; i < earlierLines; ++i) {
      for (int j = 0; j < 150; ++j) earlier += static_cast<char>('a' + random() % 26);
      earlier += '\n';
    }
    for (const std::string& lineEnd : {std::string(), std::string("\n"), std::string("\r\n")}) {
      const std::string bytes = earlier + "end" + lineEnd;
      const std::string plain = dir.File("stale.txt");
      const std::string compressed = dir.File("stale.txt.gz");
      WriteFile(plain, bytes);
      WriteFile(compressed, testing::Compress(testing::Format::Gzip, bytes));
      for (const std::string& path : {plain, compressed}) {
        for (const size_t block : size.blocks) {
          SourceReader reader(path, block);
          std::vector<std::string_view> lines;
          std::vector<std::string> all;
          std::string after;
          while (reader.Next(lines)) {
            all.insert(all.end(), lines.begin(), lines.end());
            after.assign(lines.back().data() + lines.back().size(), SourceReader::kLinePadding);
          }
          std::string expected = lineEnd;
          expected.resize(SourceReader::kLinePadding, '\0');
          const std::string where = path + ", " + std::to_string(earlierLines) +
                                    " lines before, line end " + std::to_string(lineEnd.size()) +
                                    ", block " + std::to_string(block);
          EXPECT_EQ(all, ReferenceLines(bytes)) << where;
          EXPECT_EQ(after, expected) << where;
        }
      }
    }
  }
}

TEST(SourceReaderTest, MissingFileThrows) {
  TempDir dir;
  EXPECT_THROW(SourceReader(dir.File("none.txt")), std::system_error);
}

}  // namespace
}  // namespace quillon
