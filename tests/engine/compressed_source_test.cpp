#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/source/source_reader.h"
#include "lineops/errors.h"
#include "support/compress.h"
#include "support/reference_lines.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::AllFormats;
using testing::Compress;
using testing::CompressParts;
using testing::Format;
using testing::FormatName;
using testing::ReferenceLines;
using testing::SkippableFrame;
using testing::TempDir;
using testing::WriteFile;

struct Read {
  std::vector<std::string> lines;
  std::optional<std::string> error;  // the message that ended the reading
  int64_t sizeAtOpen = 0;
  int64_t largestOffset = 0;  // the progress offset, at its highest
  int64_t ignoredBytes = 0;   // after the end of the compressed data
};

Read ReadAll(const std::string& path, size_t blockSize) {
  Read read;
  SourceReader reader(path, blockSize);
  read.sizeAtOpen = reader.SizeAtOpen();
  std::vector<std::string_view> lines;
  try {
    while (reader.Next(lines)) {
      read.lines.insert(read.lines.end(), lines.begin(), lines.end());
      if (!lines.empty()) {
        read.largestOffset = std::max(read.largestOffset, reader.OffsetAfter(lines.back()));
      }
    }
    read.ignoredBytes = reader.IgnoredBytes();
  } catch (const CommandError& error) {
    read.error = error.what();
  }
  reader.Close();
  return read;
}

// Many short lines: several blocks of text that compress to far less.
std::string ManyLines(size_t count) {
  std::string text;
  std::mt19937 random(7);
  for (size_t i = 0; i < count; ++i) {
    text += "http://host" + std::to_string(random() % 100000) + ".com/page" + std::to_string(i);
    text += i % 5 == 0 ? "\r\n" : "\n";
  }
  return text;
}

struct TextCase {
  const char* name;
  std::vector<std::string> parts;  // each compressed on its own, then joined
};

TEST(CompressedSourceTest, EveryFormatGivesTheLinesOfItsText) {
  const std::vector<TextCase> cases = {
      {"empty", {""}},
      {"one line without a line end", {"only line"}},
      {"CR-only line ends", {"a\rb\r\rc"}},
      {"byte 26 inside",
       {"one\ntwo\nthr\x1A"
        "ee\nfour\n"}},
      {"several members", {"a\n", "b\r\n", "", "c"}},
      {"a line split across members", {"first\nsec", "ond\r", "\nthird"}},
      {"text that starts like bzip2", {"BZh9 is not a header\n"}},
      {"several blocks", {ManyLines(60000), ManyLines(1000)}},
  };
  TempDir dir;
  // The name never decides: a ".txt" holds the compressed data.
  const std::string path = dir.File("source.txt");
  for (const TextCase& c : cases) {
    std::string text;
    for (const std::string& part : c.parts) text += part;
    const std::vector<std::string> expected = ReferenceLines(text);
    for (const Format format : AllFormats()) {
      WriteFile(path, CompressParts(format, c.parts));
      for (const size_t block : {size_t{1}, size_t{7}, SourceReader::kDefaultBlockSize}) {
        if (block == 1 && text.size() > 100000) continue;  // one byte at a time is slow
        const Read read = ReadAll(path, block);
        EXPECT_EQ(read.error, std::nullopt) << c.name << ", " << FormatName(format);
        EXPECT_EQ(read.lines, expected)
            << c.name << ", " << FormatName(format) << ", block " << block;
        // Progress counts the file's own bytes, not those of the text.
        EXPECT_LE(read.largestOffset, read.sizeAtOpen) << c.name << ", " << FormatName(format);
      }
    }
  }
}

// The gzip tool names the file in each member's header; such a header may
// also lie across the boundary between two reads of the file.
TEST(CompressedSourceTest, GzipHeadersWithANameAnywhereInTheFile) {
  TempDir dir;
  const std::string path = dir.File("named.txt");
  const std::string second = "second member\r\nlast";
  const std::string name = "a-rather-long-file-name-of-the-sample.txt";
  WriteFile(path, testing::GzipWithName("one\ntwo\n", name.c_str()));
  EXPECT_EQ(ReadAll(path, SourceReader::kDefaultBlockSize).lines,
            (std::vector<std::string>{"one", "two"}));
  // Stored blocks grow with the text byte for byte: the first member is made
  // to end 1 to 60 bytes before each multiple of 128 KiB the reads may end at.
  const size_t probe = 131000;
  const size_t probeSize = testing::GzipWithName(std::string(probe, 'x'), name.c_str(), 0).size();
  for (const size_t readEnd : {size_t{131072}, size_t{131072 + 10}}) {
    for (size_t before = 1; before <= 60; before += 3) {
      const size_t length = probe + (readEnd - before) - probeSize;
      const std::string first = std::string(length - 1, 'x') + "\n";
      const std::string member = testing::GzipWithName(first, name.c_str(), 0);
      ASSERT_EQ(member.size(), readEnd - before);
      WriteFile(path, member + testing::GzipWithName(second, name.c_str()));
      const Read read = ReadAll(path, SourceReader::kDefaultBlockSize);
      EXPECT_EQ(read.error, std::nullopt) << readEnd << ", " << before;
      EXPECT_EQ(read.lines,
                (std::vector<std::string>{first.substr(0, length - 1), "second member", "last"}))
          << readEnd << ", " << before;
    }
  }
}

TEST(CompressedSourceTest, PlainTextNamedLikeACompressedFileStaysText) {
  TempDir dir;
  const std::string path = dir.File("urls.gz");
  WriteFile(path, "a.com/\r\nb.net/\n");
  EXPECT_EQ(ReadAll(path, SourceReader::kDefaultBlockSize).lines,
            (std::vector<std::string>{"a.com/", "b.net/"}));
}

struct Damage {
  const char* name;
  std::string (*apply)(std::string data);
};

TEST(CompressedSourceTest, DamagedDataEndTheReadingWithAMessageAndNoInventedLine) {
  const std::string text = ManyLines(40000);
  const std::vector<std::string> whole = ReferenceLines(text);
  const std::vector<Damage> damages = {
      {"cut in the middle", [](std::string data) { return data.substr(0, data.size() / 2); }},
      {"bytes overwritten",
       [](std::string data) {
         for (size_t i = data.size() / 2; i < data.size() / 2 + 200; ++i) data[i] ^= '\x55';
         return data;
       }},
      {"only the header", [](std::string data) { return data.substr(0, 10); }},
      {"cut after a whole member",
       [](std::string data) { return data + data.substr(0, data.size() / 3); }},
  };
  TempDir dir;
  const std::string path = dir.File("damaged.txt");
  for (const Format format : AllFormats()) {
    for (const Damage& damage : damages) {
      const std::string where = std::string(damage.name) + ", " + FormatName(format);
      WriteFile(path, damage.apply(Compress(format, text)));
      const Read read = ReadAll(path, SourceReader::kDefaultBlockSize);
      ASSERT_TRUE(read.error.has_value())
          << where << ", " << read.lines.size() << " of " << whole.size() << " lines";
      const std::string start =
          "The source file \"" + path + "\" is not valid " + FormatName(format) + " data after ";
      EXPECT_EQ(read.error->substr(0, start.size()), start) << where << ": " << *read.error;
      // What was handed out are whole lines of the text, in order; the
      // unfinished line at the damage is not among them. Deflate data have no
      // check before the member's CRC at its end, nor lz4 blocks (by default)
      // before the frame's, so overwritten gzip and lz4 data may decode to
      // other text first: there only the lines well before the damage are known.
      const bool checkedOnlyAtTheEnd = (format == Format::Gzip || format == Format::Lz4) &&
                                       std::string(damage.name) == "bytes overwritten";
      const size_t known = checkedOnlyAtTheEnd ? whole.size() / 3 : whole.size() * 2;
      size_t handed = 0;
      for (size_t i = 0; i < read.lines.size(); ++i) {
        if (i < known) {
          EXPECT_EQ(read.lines[i], whole[i % whole.size()]) << where << ", line " << i;
        }
        handed += read.lines[i].size();
      }
      const std::string count = read.error->substr(start.size());
      if (std::string(damage.name) == "only the header") {
        EXPECT_TRUE(count.starts_with("0 bytes of text: ")) << where << ": " << *read.error;
      } else {
        // Counted with thousands separators, past everything handed out.
        const std::string digits = count.substr(0, count.find(' '));
        EXPECT_NE(digits.find(','), std::string::npos) << where << ": " << *read.error;
        std::string plain;
        for (const char c : digits) {
          if (c != ',') plain += c;
        }
        EXPECT_GE(std::stoull(plain), handed) << where;
      }
    }
  }
}

// Skippable frames hold no text and may stand anywhere in zstd and lz4 data;
// pzstd writes one first.
TEST(CompressedSourceTest, SkippableFramesAnywhereInZstdAndLz4Data) {
  const std::string first = ManyLines(3000);
  const std::string second = "last\r\nline";
  const std::vector<std::string> expected = ReferenceLines(first + second);
  struct Layout {
    const char* name;
    std::string (*make)(const std::string& a, const std::string& b);
  };
  static Format format;  // the format of the row being read
  const std::vector<Layout> layouts = {
      {"first",
       [](const std::string& a, const std::string& b) {
         return SkippableFrame(4) + Compress(format, a) + Compress(format, b);
       }},
      {"several first, one large",
       [](const std::string& a, const std::string& b) {
         return SkippableFrame(0, 15) + SkippableFrame(300000, 3) + Compress(format, a + b);
       }},
      {"between and last",
       [](const std::string& a, const std::string& b) {
         return Compress(format, a) + SkippableFrame(17, 1) + Compress(format, b) +
                SkippableFrame(5, 2);
       }},
  };
  TempDir dir;
  const std::string path = dir.File("skippable.txt");
  for (const Format f : {Format::Zstd, Format::Lz4}) {
    format = f;
    for (const Layout& layout : layouts) {
      WriteFile(path, layout.make(first, second));
      for (const size_t block : {size_t{7}, SourceReader::kDefaultBlockSize}) {
        const Read read = ReadAll(path, block);
        const std::string where = std::string(layout.name) + ", " + FormatName(f);
        EXPECT_EQ(read.error, std::nullopt) << where;
        EXPECT_EQ(read.lines, expected) << where << ", block " << block;
        EXPECT_EQ(read.ignoredBytes, 0) << where;
      }
    }
  }
  // Skippable frames alone hold no text, as zstd -d finds.
  WriteFile(path, SkippableFrame(12));
  const Read empty = ReadAll(path, SourceReader::kDefaultBlockSize);
  EXPECT_EQ(empty.error, std::nullopt);
  EXPECT_TRUE(empty.lines.empty());
}

// Byte 26 ends the text, but the member that holds it is decoded to its end,
// so that damage after it is found by the member's check as anywhere else.
TEST(CompressedSourceTest, DamageAfterByte26InItsMemberIsReported) {
  const std::string text = "first\nsecond\x1A" + ManyLines(40000);
  TempDir dir;
  const std::string path = dir.File("damaged.txt");
  for (const Format format : AllFormats()) {
    std::string data = Compress(format, text);
    WriteFile(path, data);
    const Read whole = ReadAll(path, SourceReader::kDefaultBlockSize);
    EXPECT_EQ(whole.error, std::nullopt) << FormatName(format);
    EXPECT_EQ(whole.lines, (std::vector<std::string>{"first", "second"})) << FormatName(format);
    for (size_t i = data.size() / 2; i < data.size() / 2 + 200; ++i) data[i] ^= '\x55';
    WriteFile(path, data);
    const Read read = ReadAll(path, SourceReader::kDefaultBlockSize);
    ASSERT_TRUE(read.error.has_value()) << FormatName(format);
    const std::string start =
        "The source file \"" + path + "\" is not valid " + FormatName(format) + " data after ";
    EXPECT_TRUE(read.error->starts_with(start)) << *read.error;
    EXPECT_EQ(read.lines, (std::vector<std::string>{"first", "second"})) << FormatName(format);
  }
}

// What follows the last member: zero bytes after gzip members are ignored as
// zcat ignores them, and xz stream padding (zeros in fours) is part of the
// format; any other bytes are counted, once all the text is read.
TEST(CompressedSourceTest, BytesAfterTheLastMemberAreCountedOnceTheTextIsRead) {
  struct Case {
    Format format;
    std::string after;
    int64_t ignored;
  };
  const std::string zeros(100000, '\0');
  const std::vector<Case> cases = {
      {Format::Gzip, zeros, 0},
      {Format::Gzip, std::string(3, '\0') + "junk", 7},
      {Format::Gzip, "\x1f", 1},
      {Format::Xz, std::string(8, '\0'), 0},
      {Format::Xz, std::string(3, '\0'), 3},
      {Format::Xz, "x", 1},
      {Format::Bzip2, std::string(4, '\0'), 4},
      {Format::Bzip2, "BZ", 2},
      {Format::Zstd, "trailing text\n", 14},
      {Format::Lz4, zeros, 100000},
  };
  const std::string text = ManyLines(5000) + "no line end";
  const std::vector<std::string> expected = ReferenceLines(text + text);
  TempDir dir;
  const std::string path = dir.File("tail.txt");
  for (const Case& c : cases) {
    WriteFile(path, CompressParts(c.format, {text, text}) + c.after);
    for (const size_t block : {size_t{7}, SourceReader::kDefaultBlockSize}) {
      const Read read = ReadAll(path, block);
      const std::string where = std::string(FormatName(c.format)) + " + " +
                                std::to_string(c.after.size()) + " bytes, block " +
                                std::to_string(block);
      EXPECT_EQ(read.error, std::nullopt) << where;
      EXPECT_EQ(read.lines, expected) << where;
      EXPECT_EQ(read.ignoredBytes, c.ignored) << where;
    }
  }
  // Byte 26 ends the text before the end of the data: what follows them is
  // never counted, however far the reading went.
  WriteFile(path, Compress(Format::Gzip, "a\nb\x1A\n") + "junk");
  const Read read = ReadAll(path, SourceReader::kDefaultBlockSize);
  EXPECT_EQ(read.lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read.ignoredBytes, 0);
}

// Headers of any length and with every optional field, as zlib writes them.
TEST(CompressedSourceTest, GzipHeadersOfAnyLength) {
  struct Header {
    const char* what;
    std::string name;
    std::string comment;
    std::optional<std::string> extra;
    bool headerCrc;
  };
  const std::vector<Header> headers = {
      {"a name of 200 KiB", std::string(200 << 10, 'n'), "", std::nullopt, false},
      {"every field", "name.txt", std::string(140000, 'c'), std::string(65000, 'e'), true},
      {"an empty extra field", "", "", std::string(), true},
  };
  TempDir dir;
  const std::string path = dir.File("headers.txt");
  for (const Header& header : headers) {
    const std::string member = testing::GzipWithHeader("one\ntwo\n", header.name, header.comment,
                                                       header.extra, header.headerCrc);
    WriteFile(path, member + member);
    for (const size_t block : {size_t{7}, SourceReader::kDefaultBlockSize}) {
      const Read read = ReadAll(path, block);
      EXPECT_EQ(read.error, std::nullopt) << header.what;
      EXPECT_EQ(read.lines, (std::vector<std::string>{"one", "two", "one", "two"})) << header.what;
    }
  }
}

// A zstd frame that names the dictionary it was made with: the message says
// so, with its id, and never calls the data damaged.
TEST(CompressedSourceTest, ZstdFrameThatNeedsADictionaryNamesIt) {
  std::string frame = Compress(Format::Zstd, "one\ntwo\n");
  // The frame header descriptor (byte 4): a four-byte dictionary id follows
  // the window descriptor, which a single-segment frame leaves out.
  const auto descriptor = static_cast<unsigned char>(frame[4]);
  const size_t at = (descriptor & 0x20) != 0 ? 5 : 6;
  frame[4] = static_cast<char>(descriptor | 3);
  frame.insert(at, std::string("\x39\x30\x00\x00", 4));  // 12345
  TempDir dir;
  const std::string path = dir.File("dictionary.zst");
  WriteFile(path, Compress(Format::Zstd, "first\n") + frame);
  const Read read = ReadAll(path, SourceReader::kDefaultBlockSize);
  EXPECT_EQ(read.lines, std::vector<std::string>{"first"});
  EXPECT_EQ(read.error, "The source file \"" + path +
                            "\" needs the zstd dictionary with id 12345 to be decompressed; "
                            "reading with a dictionary is not supported.");
}

}  // namespace
}  // namespace quillon
