// quillon-cli before the pass: a bad --prefix is refused, folders the outputs
// cannot go into are warned about, and --replace starts the outputs afresh.
#include <gtest/gtest.h>

#include <string>

#include "engine/pass_defaults.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::Cli;
using testing::CliResult;
using testing::Exists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class OutputChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = dir.File("urls.txt");
    WriteFile(source, "http://a.com/x\nhttp://b.net/y\nplain\n");
    WriteFile(dir.File("file"), "");
  }
  TempDir dir;
  std::string source;
};

// Refused before anything is read or written, with the reason.
TEST_F(OutputChecksTest, BadPrefixIsRefusedBeforeReading) {
  const struct {
    std::string prefix;
    int status;
    std::string says;
  } cases[] = {
      {dir.File("missing/out"), 1, "the folder \"" + dir.File("missing") + "\" does not exist"},
      {dir.File("file/out"), 1, "the folder \"" + dir.File("file") + "\" is not a folder"},
      {dir.File("file/deeper/out"), 1, "does not exist"},
      {"", 2, "--prefix needs a file name after its folder"},
      {dir.File("out") + "/", 2, "--prefix needs a file name after its folder"},
  };
  for (const auto& [prefix, status, says] : cases) {
    SCOPED_TRACE(prefix);
    for (const char* command : {"many", "stata-many"}) {
      const CliResult result = Cli({command, "--prefix", prefix, source});
      EXPECT_EQ(result.status, status);
      EXPECT_NE(result.err.find(says), std::string::npos) << result.err;
      EXPECT_EQ(result.out, "");
    }
  }
  EXPECT_FALSE(Exists(dir.File("out")));
  EXPECT_FALSE(Exists(DefaultTargetName(dir.File("out") + "/", 0)));
}

// Names from a names file whose folders cannot be written: one warning line
// per folder before the pass, which goes on and ends with status 3.
TEST_F(OutputChecksTest, UnwritableFoldersOfTheNamesAreWarnedAbout) {
  const std::string names = dir.File("names.txt");
  WriteFile(names, dir.File("missing/0.txt") + "\n" + dir.File("file/1.txt") + "\n");
  const CliResult result = Cli({"blackwhite", "--names", names, source});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(
      result.err.rfind("quillon-cli: warning: the output folder \"" + dir.File("missing") +
                           "\" does not exist: lines sent there will be lost\n"
                           "quillon-cli: warning: the output folder \"" +
                           dir.File("file") + "\" is not a folder: lines sent there will be lost\n",
                       0),
      0u)
      << result.err;
  EXPECT_EQ(result.out, "Job is done :)\n3 records processed\n");
}

// Without --replace a second pass appends, as always; with it the outputs
// equal those of a first pass, files of other kinds left alone.
TEST_F(OutputChecksTest, ReplaceStartsTheOutputsAfresh) {
  ASSERT_EQ(Cli({"many", source}).status, 0);
  const std::string first0 = ReadFile(DefaultTargetName(source, 0));
  const std::string first1 = ReadFile(DefaultTargetName(source, 1));
  ASSERT_EQ(first1, "http://a.com/x\r\n");
  ASSERT_EQ(Cli({"many", source}).status, 0);
  EXPECT_EQ(ReadFile(DefaultTargetName(source, 1)), first1 + first1);

  const CliResult replaced = Cli({"many", "--replace", source});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(replaced.err, "");
  EXPECT_EQ(ReadFile(DefaultTargetName(source, 0)), first0);
  EXPECT_EQ(ReadFile(DefaultTargetName(source, 1)), first1);
  EXPECT_EQ(ReadFile(DefaultTargetName(source, 2)), "http://b.net/y\r\n");
}

}  // namespace
}  // namespace quillon
