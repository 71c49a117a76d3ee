#include "engine/output/block_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/compress.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::DecompressAll;
using testing::Format;
using testing::ReadFile;
using testing::TempDir;

// Blocks of very different sizes handed over in turn to a plain, a gzip, a
// zstd target and one that cannot be written: each file gets its blocks in
// the order of handing over, however many threads compress them side by side,
// and a block that is lost holds up none after it.
TEST(BlockWriterTest, BlocksReachTheirFilesInOrderWithAnyNumberOfThreads) {
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    const TempDir dir;
    const std::array<std::string, 4> names = {dir.File("a.txt"), dir.File("b.txt.gz"),
                                              dir.File("c.txt.zst"), dir.File("none/d.txt.zst")};
    std::array<std::string, 4> expected;
    WriteFailures failures;
    {
      BlockWriter writer(failures, FileIdentity{}, threads);
      ByteBuffer buffer;
      for (int i = 0; i < 400; ++i) {
        const int k = (i * 7 + i / 5) % 4;
        const std::string line = "block " + std::to_string(i) + " " +
                                 std::string(static_cast<size_t>(i % 37) * 900, 'x') + "\r\n";
        expected[static_cast<size_t>(k)] += line;
        buffer.Append(line);
        buffer = writer.Submit(k, names[static_cast<size_t>(k)], std::move(buffer), 1);
      }
      writer.Finish();
    }
    EXPECT_EQ(ReadFile(names[0]), expected[0]);
    EXPECT_EQ(DecompressAll(Format::Gzip, ReadFile(names[1])), expected[1]);
    EXPECT_EQ(DecompressAll(Format::Zstd, ReadFile(names[2])), expected[2]);
    ASSERT_EQ(failures.targets.size(), 1u);
    EXPECT_EQ(failures.targets[0].index, 3);
    EXPECT_EQ(failures.LostLines(), 80);
  }
}

}  // namespace
}  // namespace quillon
