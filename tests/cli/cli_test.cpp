/*
 * Runs quillon-cli with small sources in a temporary folder and checks the exit status, the text
 * on standard output and standard error, and the files left behind. The fixture writes a source of
 * three lines before a test starts, and since default output names are built from the source path,
 * results land in the same folder. The tests pin four statuses: 0 for a finished pass, 1 for an
 * unusable file or a malformed number, 2 for bad usage and 3 when lines were lost. Most go through
 * Cli(), which returns status and both streams; the last one starts the built executable through a
 * shell.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "cli/cli_main.h"
#include "engine/command_table.h"
#include "engine/pass/statistics_run.h"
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

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the default masks of "many" the first two lines go to targets 1 and 2, and the .zz line
    // matches nothing and goes to target 0.
    source = dir.File("urls.txt");
    WriteFile(source, "http://a.com/x\nhttp://b.net/y\nhttp://c.zz/\n");
  }
  TempDir dir;
  std::string source;
};

// Every command of the table is known to the tool, listed in its usage with
// its summary, and runs its own kind of pass.
TEST_F(CliTest, EveryCommandOfTheTableRunsAndIsListedInTheUsage) {
  const std::string usage = Cli({"--help"}).out;
  for (const Command& command : Commands()) {
    SCOPED_TRACE(std::string(command.cliName));
    // The two spaces in front and the one behind keep "many" from being found inside "stata-many".
    EXPECT_NE(usage.find("  " + std::string(command.cliName) + " "), std::string::npos);
    EXPECT_NE(usage.find(std::string(command.summary) + "\n"), std::string::npos);

    const CliResult result = Cli({std::string(command.cliName), source});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Job is done :)\n3 records processed\n");
    const std::string report = ReportPath(source, command.method);
    const bool statistics = command.kind == PassKind::Statistics;
    EXPECT_EQ(Exists(report), statistics);
    bool anyTarget = false;
    // Which targets get lines depends on the command, so the whole range of numbers is searched
    // for at least one file.
    for (int k = 0; k < kAllTargets; ++k)
      anyTarget = anyTarget || Exists(DefaultTargetName(source, k));
    EXPECT_EQ(anyTarget, !statistics);
    // Outputs are cleared before the next command: a target left by a split pass would make the
    // following statistics pass look as if it had written one.
    std::remove(report.c_str());
    for (int k = 0; k < kAllTargets; ++k) std::remove(DefaultTargetName(source, k).c_str());
  }
}

TEST(DefaultTargetNameTest, SourcePathDotNumberTxt) {
  const struct {
    std::string source;
    int k;
    std::string name;
  } cases[] = {
      {"/data/list.txt", 0, "/data/list.txt.0.txt"},
      {"/data/list.txt", 7, "/data/list.txt.7.txt"},
      {"/data/list.txt", kLastTarget, "/data/list.txt.256.txt"},
      {"", 3, ".3.txt"},
      {"./a b/x", 12, "./a b/x.12.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultTargetName(c.source, c.k), c.name) << c.source;
}

TEST_F(CliTest, SplitPrintsTheCompletionTextAndWritesGeneratedNames) {
  const CliResult result = Cli({"many", source});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Job is done :)\n3 records processed\n");
  EXPECT_EQ(result.err, "");
  // The source ends its lines in LF, but targets are written with CRLF.
  EXPECT_EQ(ReadFile(source + ".1.txt"), "http://a.com/x\r\n");
  EXPECT_EQ(ReadFile(source + ".2.txt"), "http://b.net/y\r\n");
  EXPECT_EQ(ReadFile(source + ".0.txt"), "http://c.zz/\r\n");
}

TEST_F(CliTest, MaskAndNameFilesFollowTheMemoLineRule) {
  WriteFile(dir.File("masks.txt"), "B.NET\r\n*.com/*\r\n");
  // The three names end in CR, LF and CRLF in turn, so each kind must count as one line end. The
  // first name is target 0, for lines without a match, and the next ones belong to masks 1 and 2.
  WriteFile(dir.File("names.txt"),
            dir.File("zero") + "\r" + dir.File("one") + "\n" + dir.File("two") + "\r\n");
  const CliResult result = Cli({"single", "--wildcard", "--masks", dir.File("masks.txt"), "--names",
                                dir.File("names.txt"), source});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(dir.File("two")), "http://a.com/x\r\n");
  EXPECT_EQ(ReadFile(dir.File("zero")), "http://b.net/y\r\nhttp://c.zz/\r\n");
  // Mask 1, "B.NET", matched no line, and a target without lines gets no file.
  EXPECT_FALSE(Exists(dir.File("one")));

  // An empty mask file means no masks rather than the default ones, so the three lines go to
  // target 0. They are appended to the two that the first run left there.
  WriteFile(dir.File("empty.txt"), "");
  Cli({"blackwhite", "--masks", dir.File("empty.txt"), "--names", dir.File("names.txt"), source});
  EXPECT_EQ(
      ReadFile(dir.File("zero")),
      "http://b.net/y\r\nhttp://c.zz/\r\nhttp://a.com/x\r\nhttp://b.net/y\r\nhttp://c.zz/\r\n");
}

TEST_F(CliTest, FailuresGoToStandardErrorWithTheirStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Messages are compared whole, so even the "the" that differs between the first two is pinned.
  // "1e3" gives status 1 because it is not an integer, whereas a buffer of 0 is bad usage with
  // status 2. The last case succeeds, with the source serving as its own mask file.
  const std::vector<Case> cases = {
      {{"random", dir.File("none.txt")},
       1,
       "There is a problem with chosen file, please choose another one.\n" + dir.File("none.txt") +
           ": does not exist\n"},
      {{"stata-many", dir.path().string()},
       1,
       "There is a problem with the chosen file, please choose another one.\n" +
           dir.path().string() + ": is a folder\n"},
      {{"random", "--buffer", "1e3", source}, 1, "\"1e3\" is an invalid integer\n"},
      {{"qlhash", "--length", "abc", source}, 1, "\"abc\" is an invalid integer\n"},
      {{"qlhash", "--length", "", source}, 1, "\"\" is an invalid integer\n"},
      {{"prepare", "--rule", "/x010", source}, 1, "\"x\" is an invalid integer\n"},
      {{"prepare", "--rule", "é3010", source}, 1, "\"é\" is an invalid integer\n"},
      {{"many", "--wildcard", "--masks", source, source}, 0, ""},
  };
  for (const Case& c : cases) {
    const CliResult result = Cli(c.args);
    EXPECT_EQ(result.status, c.status) << c.args[0] << " " << result.err;
    EXPECT_EQ(result.err, c.err) << c.args[0];
    if (c.status != 0) {
      EXPECT_EQ(result.out, "");
    }
  }
  EXPECT_FALSE(Exists(source + ".1.txt") && ReadFile(source + ".1.txt").empty());
}

// A usage error names the problem in one line and points to --help, rather
// than burying the problem under the whole usage.
TEST_F(CliTest, BadUsageExitsTwoWithOneLineAndAPointerToHelp) {
  // The first element spells out its type because the element type of the list cannot be deduced
  // from bare braces. It stands for a call without arguments.
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"nonsense", "x"},
                                               {"many"},
                                               {"many", "--buffer", "0", "x"},
                                               {"many", "--buffer=0", "x"},
                                               {"many", "--bogus", "x"},
                                               {"many", "--bogus=1", "x"},
                                               {"many", "--wildcard=yes", "x"},
                                               {"many", "a", "b"},
                                               {"many", "x", "--masks"}}) {
    const CliResult result = Cli(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    const size_t firstLineEnd = result.err.find('\n');
    // Stops here if there is no newline: npos + 1 wraps to 0, and the substr below would then
    // return the whole text.
    ASSERT_NE(firstLineEnd, std::string::npos);
    EXPECT_TRUE(result.err.starts_with("quillon-cli: ")) << result.err;
    EXPECT_EQ(result.err.substr(firstLineEnd + 1), "Try 'quillon-cli --help'.\n");
  }
  for (const char* help : {"--help", "-h"}) {
    const CliResult result = Cli({help});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("Usage: quillon-cli COMMAND [OPTIONS] SOURCE")) << help;
    EXPECT_NE(result.out.find("stata-blackwhite"), std::string::npos);
  }
}

TEST_F(CliTest, VersionPrintsTheProjectVersion) {
  const CliResult result = Cli({"--version"});
  EXPECT_EQ(result.status, 0);
  // The expected version comes from a build macro, so a new version needs no change here.
  EXPECT_EQ(result.out, std::string("quillon-cli ") + QUILLON_PROJECT_VERSION + "\n");
  EXPECT_EQ(result.err, "");
}

// "--option=value" does what "--option value" does, also for a value that
// holds '=' itself.
TEST_F(CliTest, OptionValueMayBeAttachedWithEquals) {
  WriteFile(source, "k=1/x\nk=2/y\n");
  const std::string masks = dir.File("masks.txt");
  // "1/" occurs in "k=1/x" but not in "k=2/y", so the two lines part only if the attached path was
  // read correctly.
  WriteFile(masks, "1/\n");
  const CliResult attached = Cli({"many", "--masks=" + masks, "--buffer=1", source});
  ASSERT_EQ(attached.status, 0) << attached.err;
  EXPECT_EQ(ReadFile(source + ".1.txt"), "k=1/x\r\n");
  EXPECT_EQ(ReadFile(source + ".0.txt"), "k=2/y\r\n");
  const std::string pairs = dir.File("pairs.txt");
  WriteFile(pairs, "key=value\n");
  // The argument is cut at its first '=', which leaves "=1010" as the rule. Its leading '=' is the
  // separator that splits "key=value", and "key" is written.
  const CliResult rule = Cli({"prepare", "--rule==1010", pairs});
  ASSERT_EQ(rule.status, 0) << rule.err;
  EXPECT_EQ(ReadFile(pairs + ".1.txt"), "key\r\n");
}

TEST_F(CliTest, OptionValueMayStartWithADash) {
  WriteFile(source, "a-b-c\n");
  // "-1010" must be taken as the value of --rule and not as an unknown option. Its dash is the
  // separator, so "a-b-c" yields "a".
  const CliResult result = Cli({"prepare", "--rule", "-1010", source});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(source + ".1.txt"), "a\r\n");
}

TEST_F(CliTest, LostLinesMakeTheStatusNonZero) {
  // The folder no-folder is not created, so neither target can be opened. The pass still runs to
  // its end and counts 3 records; the loss shows in the status and on standard error.
  WriteFile(dir.File("names.txt"),
            dir.File("no-folder/zero.txt") + "\n" + dir.File("no-folder/one.txt") + "\n");
  const CliResult result = Cli({"blackwhite", "--names", dir.File("names.txt"), source});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "Job is done :)\n3 records processed\n");
  EXPECT_NE(result.err.find("lines could not be written"), std::string::npos);
  EXPECT_NE(result.err.find(dir.File("no-folder/one.txt")), std::string::npos) << result.err;
}

TEST_F(CliTest, RealExecutableRunsAStatisticsPass) {
  // The quotes keep the shell from splitting the source path. popen captures standard output only.
  const std::string command = std::string(QUILLON_CLI_PATH) + " stata-blackwhite '" + source + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char chunk[256];
  while (size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, got);
  const int status = ::pclose(pipe);
  // pclose returns a wait status, from which the exit code has to be extracted.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out, "Job is done :)\n3 records processed\n");
  const std::string report = ReadFile(source + ".stata.method3.txt");
  EXPECT_EQ(report.rfind("Number:0\tLines:1\tBytes:12\tMask: -\r\n"
                         "Number:1\tLines:2\tBytes:28\tMask:[.com/]\r\n",
                         0),
            0u)
      << report;
}

}  // namespace
}  // namespace quillon
