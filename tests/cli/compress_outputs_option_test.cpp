// quillon-cli --compress-outputs: the default names end in .txt.gz or
// .txt.zst and those files are written compressed; misuse is bad usage.
#include <gtest/gtest.h>

#include <string>

#include "engine/pass_defaults.h"
#include "support/compress.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::Cli;
using testing::CliResult;
using testing::Exists;
using testing::Format;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The source has a line for target 1, one for target 2 and one, "plain", that matches no mask.
// names.txt serves only the case that combines --names with compression.
class CompressOutputsOption : public ::testing::Test {
 protected:
  void SetUp() override {
    source = dir.File("urls.txt");
    WriteFile(source, "http://a.com/x\nhttp://b.net/y\nplain\n");
    WriteFile(dir.File("names.txt"), "a.gz\nb.gz\n");
  }
  TempDir dir;
  std::string source;
};

TEST_F(CompressOutputsOption, MisuseIsBadUsageAndWritesNothing) {
  // Each case pairs arguments with a part of the expected message. "GZ" is refused because the
  // value is case-sensitive, and the third case puts the option last, where no value can follow.
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"many", "--compress-outputs", "bz2", source},
       "--compress-outputs takes gz or zst, not 'bz2'"},
      {{"many", "--compress-outputs=GZ", source}, "--compress-outputs takes gz or zst, not 'GZ'"},
      {{"many", source, "--compress-outputs"}, "option --compress-outputs needs a value"},
      {{"stata-many", "--compress-outputs", "gz", source},
       "--compress-outputs does not apply to stata-many: its report is plain text"},
      {{"many", "--compress-outputs", "zst", "--names", dir.File("names.txt"), source},
       "--compress-outputs changes the default names only"},
  };
  for (const auto& [args, says] : cases) {
    SCOPED_TRACE(says);
    const CliResult result = Cli(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(says), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // Target 0 would receive the "plain" line if a split went ahead, so its absence under each
  // generated ending shows that the run stopped early.
  for (const std::string_view ending : kGeneratedNameEndings) {
    EXPECT_FALSE(Exists(DefaultTargetName(source, 0, ending))) << ending;
  }
}

// The compressed files hold the plain run's lines; a second run appends to
// them unless --replace starts them afresh.
TEST_F(CompressOutputsOption, DefaultNamesEndInTheFormatAndAppendOrReplace) {
  // The uncompressed run supplies the expected text. Its own prefix keeps its files apart from the
  // compressed ones.
  ASSERT_EQ(Cli({"many", "--prefix", dir.File("plain"), source}).status, 0);
  const std::string plain1 = ReadFile(DefaultTargetName(dir.File("plain"), 1));
  // With an empty text the comparisons below would prove nothing, since one copy and two copies
  // would be equal.
  ASSERT_FALSE(plain1.empty());
  for (const auto& [option, ending, format] :
       {std::tuple{"gz", ".txt.gz", Format::Gzip}, std::tuple{"zst", ".txt.zst", Format::Zstd}}) {
    SCOPED_TRACE(option);
    // The prefix is named after the format, so the gz and zst rounds do not share targets.
    const std::string prefix = dir.File(option);
    const std::string target1 = DefaultTargetName(prefix, 1, ending);
    const std::vector<std::string> run = {"many", "--compress-outputs", option, "--prefix", prefix,
                                          source};
    ASSERT_EQ(Cli(run).status, 0);
    EXPECT_FALSE(Exists(DefaultTargetName(prefix, 1)));
    EXPECT_EQ(testing::DecompressAll(format, ReadFile(target1)), plain1);

    ASSERT_EQ(Cli(run).status, 0);
    // The second run adds to the existing compressed file, and decompressing it to the end must
    // give the lines twice.
    EXPECT_EQ(testing::DecompressAll(format, ReadFile(target1)), plain1 + plain1);

    std::vector<std::string> replace = run;
    // Inserted at index 1 because the command name has to stay first. The file holds two copies by
    // now, so getting back one shows that the old content was dropped.
    replace.insert(replace.begin() + 1, "--replace");
    ASSERT_EQ(Cli(replace).status, 0);
    EXPECT_EQ(testing::DecompressAll(format, ReadFile(target1)), plain1);
  }
}

}  // namespace
}  // namespace quillon
