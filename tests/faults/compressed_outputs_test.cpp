// Targets named .gz or .zst: every block is one gzip member or zstd frame, so
// the files read back as the plain outputs after a whole pass, an appended
// pass, a stop, a failed pass and a device that fills up.
#include <optional>
#include <string_view>

#include "engine/command_table.h"
#include "engine/run_command.h"
#include "engine/source/byte_source.h"
#include "faults/fault_support.h"
#include "lineops/errors.h"
#include "support/compress.h"

namespace quillon::faults {
namespace {

using testing::DecompressAll;
using testing::Format;

struct OutputCase {
  Format format;
  std::string_view ending;
};
constexpr OutputCase kOutputs[] = {{Format::Gzip, ".txt.gz"}, {Format::Zstd, ".txt.zst"}};

std::vector<std::string> NamesIn(const TempDir& dir, std::string_view ending) {
  std::vector<std::string> names;
  for (int k = 0; k < kAllTargets; ++k)
    names.push_back(DefaultTargetName(dir.File("out"), k, ending));
  return names;
}

// Every target file, decompressed when `format` is given; a file that does
// not read back whole fails the test.
TargetFiles ReadTargets(const std::vector<std::string>& names, std::optional<Format> format) {
  TargetFiles files = FilesOf(names);
  if (!format) return files;
  for (auto& [k, bytes] : files) {
    if (*format == Format::Zstd) {
      EXPECT_TRUE(testing::ZstdFramesHaveSizeAndChecksum(bytes)) << "target " << k;
    }
    try {
      bytes = DecompressAll(*format, bytes);
    } catch (const std::exception& error) {
      ADD_FAILURE() << "target " << k << ": " << error.what();
    }
  }
  return files;
}

// A plain and a compressed side of the same passes: same source, masks and
// buffer, and each its own program state, as two runs of the program.
struct Side {
  explicit Side(const std::string& source, std::string_view ending) {
    host.source = source;
    host.masks = kMasks;
    host.bufferSize = 97;  // many blocks, so many members or frames per file
    host.names = NamesIn(dir, ending);
  }
  PassOutcome Run(const Command& command) {
    return RunCommand(host, state, command, {.hashHalfLength = 4});
  }
  TempDir dir;
  FakeHost host;
  ProgramState state;
};

class CompressedOutputs : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(source, SourceText(3000)); }
  TempDir dir;
  std::string source = dir.File("source.txt");
};

TEST_F(CompressedOutputs, ReadBackAsThePlainOutputsAlsoAfterAnAppendedPass) {
  for (const char* name : {"many", "random", "md5"}) {
    const Command& command = *FindCommand(name);
    for (const OutputCase& output : kOutputs) {
      SCOPED_TRACE(std::string(name) + " " + std::string(output.ending));
      Side plain(source, ".txt");
      Side packed(source, output.ending);
      for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(plain.Run(command).failures.empty());
        const PassOutcome outcome = packed.Run(command);
        EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.Describe();
        const TargetFiles expected = ReadTargets(plain.host.names, std::nullopt);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadTargets(packed.host.names, output.format), expected);
      }
    }
  }
}

TEST_F(CompressedOutputs, StoppedPassLeavesValidFiles) {
  const Command& command = *FindCommand("many");
  for (const OutputCase& output : kOutputs) {
    SCOPED_TRACE(output.ending);
    Side plain(source, ".txt");
    Side packed(source, output.ending);
    for (Side* side : {&plain, &packed}) {
      side->host.stopPassWhen = [](const FakeHost& h) {
        return !h.counters.empty() && h.counters.back() >= 1300;
      };
      EXPECT_TRUE(side->Run(command).stopped);
    }
    EXPECT_EQ(plain.host.finalCounter, packed.host.finalCounter);
    EXPECT_EQ(ReadTargets(packed.host.names, output.format),
              ReadTargets(plain.host.names, std::nullopt));
  }
}

// Damaged data in the source end the pass with an error once the lines
// before them are written.
TEST_F(CompressedOutputs, FailedPassLeavesValidFiles) {
  std::string damaged =
      testing::CompressParts(Format::Gzip, {SourceText(2000), SourceText(3000).substr(5000)});
  damaged[damaged.size() - 200] ^= 0x55;
  WriteFile(source, damaged);
  const Command& command = *FindCommand("random");
  for (const OutputCase& output : kOutputs) {
    SCOPED_TRACE(output.ending);
    Side plain(source, ".txt");
    Side packed(source, output.ending);
    EXPECT_THROW(plain.Run(command), CompressedDataError);
    EXPECT_THROW(packed.Run(command), CompressedDataError);
    const TargetFiles expected = ReadTargets(plain.host.names, std::nullopt);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadTargets(packed.host.names, output.format), expected);
  }
}

// A device that fills up in the middle of a block: the part of the member or
// frame that got in is taken back, so the file reads back whole and holds
// whole blocks only, and each block that did not fit is reported lost.
// RLIMIT_FSIZE stands in for a full disk (it stops root too).
TEST_F(CompressedOutputs, DeviceFullInTheMiddleOfABlockLeavesWholeMembersOnly) {
  constexpr int64_t kLimit = 1500;
  constexpr int kBlockLines = 10;
  for (const OutputCase& output : kOutputs) {
    SCOPED_TRACE(output.ending);
    Side packed(source, output.ending);
    packed.host.masks = "";
    packed.host.bufferSize = kBlockLines - 1;
    const std::string all = ReferenceRun(packed.host, SplitMethod::BlackAndWhite).at(0);

    std::optional<PassOutcome> limitedRun;
    {
      const FileSizeLimit limit(kLimit);
      ASSERT_TRUE(limit.ok());
      limitedRun = packed.Run(*FindCommand("blackwhite"));
    }
    const PassOutcome& outcome = *limitedRun;

    const std::string written = ReadTargets(packed.host.names, output.format)[0];
    // What got in is a run of the reference's blocks, each whole and in order.
    size_t at = 0;
    int64_t writtenLines = 0;
    for (size_t begin = 0; begin < all.size();) {
      size_t end = begin;
      for (int line = 0; line < kBlockLines && end < all.size(); ++line) {
        end = all.find("\r\n", end) + 2;
      }
      const std::string_view block(all.data() + begin, end - begin);
      if (std::string_view(written).substr(at).starts_with(block)) {
        at += block.size();
        writtenLines += CountLines(std::string(block));
      }
      begin = end;
    }
    EXPECT_EQ(at, written.size()) << "the file holds more than whole blocks";
    EXPECT_GT(writtenLines, 0);
    EXPECT_EQ(outcome.lines, 3000);
    EXPECT_GT(outcome.failures.LostLines(), 0);
    EXPECT_EQ(outcome.failures.LostLines() + writtenLines, CountLines(all));
  }
}

// A split of one of its own .zst outputs reads the frames one after another.
TEST_F(CompressedOutputs, ReadAsASourceAgain) {
  const Command& command = *FindCommand("many");
  Side plain(source, ".txt");
  Side packed(source, ".txt.zst");
  ASSERT_TRUE(plain.Run(command).failures.empty());
  ASSERT_TRUE(packed.Run(command).failures.empty());
  Side again(plain.host.NameOf(1), ".txt");
  Side againPacked(packed.host.NameOf(1), ".txt");
  ASSERT_TRUE(again.Run(command).failures.empty());
  ASSERT_TRUE(againPacked.Run(command).failures.empty());
  const TargetFiles expected = ReadTargets(again.host.names, std::nullopt);
  ASSERT_GT(expected.size(), 1u);
  EXPECT_EQ(ReadTargets(againPacked.host.names, std::nullopt), expected);
  EXPECT_EQ(again.host.finalCounter, againPacked.host.finalCounter);
}

}  // namespace
}  // namespace quillon::faults
