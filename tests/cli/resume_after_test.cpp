// quillon-cli --resume-after N: continues a pass that stopped after N records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "engine/pass/statistics_run.h"
#include "engine/pass_defaults.h"
#include "support/cli_process.h"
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

// These numbers also appear as literals in the expected messages and in a shell command below:
// 3000 records, 1200 to resume after, 1199 for kStopAt - 1. Change them together. kStopAt stays
// below kLines so that a resumed pass has lines left to do, here 1800.
constexpr int kLines = 3000;
constexpr int kStopAt = 1200;

std::string Lines(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) {
    text += "http://host" + std::to_string(i * 31 % 97) + (i % 3 == 0 ? ".com/" : ".net/") + "p" +
            std::to_string(i) + "\r\n";
  }
  return text;
}

// Sets the modification time of `path` `secondsFromNow` seconds away from now.
void SetModified(const std::string& path, int secondsFromNow) {
  // utimensat takes the access time first and the modification time second; both get the same
  // whole second. A failed assertion leaves only this helper, and the calling test goes on.
  const struct timespec times[2] = {{std::time(nullptr) + secondsFromNow, 0},
                                    {std::time(nullptr) + secondsFromNow, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Every generated output of PREFIX, in target order.
std::string Outputs(const std::string& prefix) {
  std::string all;
  for (int k = 0; k < kAllTargets; ++k) {
    const std::string name = DefaultTargetName(prefix, k);
    // The index before the text tells which target held it. It also keeps an empty file ("2:")
    // apart from a missing one, which adds nothing.
    if (Exists(name)) all += std::to_string(k) + ":" + ReadFile(name);
  }
  return all;
}

class ResumeAfterTest : public ::testing::Test {
 protected:
  // The source of kLines lines, older than anything written after it, and the
  // outputs a pass stopped after kStopAt lines left: what a whole pass over
  // those lines writes (the engine's stop tests show they are the same).
  void StopAfter(const std::vector<std::string>& command) {
    WriteFile(source, Lines(0, kLines));
    // The outputs are written after this, at the present time. Resuming refuses a source that is
    // newer than its outputs, so the source is dated a minute back.
    SetModified(source, -60);
    const std::string head = dir.File("head.txt");
    WriteFile(head, Lines(0, kStopAt));
    std::vector<std::string> args = command;
    // Only the head is read, but the outputs are named after the source, so a later run on the
    // source without --prefix finds them under its default names.
    args.insert(args.end(), {"--prefix", source, head});
    ASSERT_EQ(Cli(args).status, 0);
  }

  TempDir dir;
  // Has to be declared after dir: members are initialized in order of declaration, and this one
  // calls dir.File().
  std::string source = dir.File("source.txt");
};

TEST_F(ResumeAfterTest, ResumedPassEndsAsOneWholePass) {
  WriteFile(dir.File("masks.txt"), "*.com/*\n*host1?.*\n");
  const std::vector<std::string> commands[] = {
      {"random"},
      {"many", "--wildcard", "--masks", dir.File("masks.txt")},
      {"qlhash", "--length", "10"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    StopAfter(command);
    std::vector<std::string> resume = command;
    // No --prefix here: the default names of the source are the ones StopAfter wrote to, and the
    // resumed pass appends to them.
    resume.insert(resume.end(), {"--resume-after", std::to_string(kStopAt), source});
    const CliResult resumed = Cli(resume);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    // The count covers the whole source, the 1200 records skipped as well as the 1800 handled now.
    EXPECT_EQ(resumed.out, "Job is done :)\n3000 records processed\n");

    std::vector<std::string> whole = command;
    whole.insert(whole.end(), {"--prefix", dir.File("whole"), source});
    ASSERT_EQ(Cli(whole).status, 0);
    EXPECT_EQ(Outputs(source), Outputs(dir.File("whole")));
    // Passes append to outputs that exist, so files left here would be mixed into the next
    // command's comparison. Removing a target that was not written fails without effect.
    for (int k = 0; k < kAllTargets; ++k) {
      std::remove(DefaultTargetName(source, k).c_str());
      std::remove(DefaultTargetName(dir.File("whole"), k).c_str());
    }
  }
}

TEST_F(ResumeAfterTest, ResumeAfterZeroIsAPassFromTheStart) {
  WriteFile(source, Lines(0, 50));
  const CliResult plain = Cli({"random", "--prefix", dir.File("plain"), source});
  // No output of this prefix exists yet. With N above 0 that is refused, as the case "outputs of
  // another name" below shows; with 0 it is an ordinary start.
  const CliResult zero =
      Cli({"random", "--resume-after", "0", "--prefix", dir.File("zero"), source});
  EXPECT_EQ(zero.status, 0);
  EXPECT_EQ(zero.out, plain.out);
  EXPECT_EQ(zero.err, plain.err);
  EXPECT_EQ(Outputs(dir.File("zero")), Outputs(dir.File("plain")));
  // A statistics command accepts 0, though it refuses to resume after 3 records in the next test.
  // This also covers the spelling with "=".
  EXPECT_EQ(Cli({"stata-many", "--resume-after=0", source}).status, 0);
}

// Bad N, a statistics command and --replace are usage errors; nothing is read.
TEST_F(ResumeAfterTest, UnusableResumeAfterIsBadUsage) {
  WriteFile(source, Lines(0, 5));
  // Where message is nullptr, only the start of the error is checked, not its full wording.
  const struct {
    std::vector<std::string> args;
    const char* message;  // the first line, after "quillon-cli: "
  } cases[] = {
      {{"many", "--resume-after", "-1", source},
       "--resume-after needs a whole number of records, 0 or more, not '-1'"},
      {{"many", "--resume-after", "+1", source}, nullptr},
      {{"many", "--resume-after", "1.5", source}, nullptr},
      {{"many", "--resume-after", "1e3", source}, nullptr},
      {{"many", "--resume-after=", source}, nullptr},
      {{"many", "--resume-after", "99999999999999999999", source}, nullptr},
      {{"stata-single", "--resume-after", "3", source},
       "--resume-after cannot be used with stata-single: a stopped statistics pass appended no "
       "report, so there is nothing to continue"},
      {{"many", "--replace", "--resume-after", "3", source},
       "--resume-after cannot be used with --replace: a resumed pass appends to what the stopped "
       "pass wrote"},
  };
  // The trace shows the third argument, so a case needs at least three of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[2]);
    const CliResult result = Cli(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.err.starts_with("quillon-cli: --resume-after")) << result.err;
    if (c.message != nullptr) {
      EXPECT_EQ(result.err,
                std::string("quillon-cli: ") + c.message + "\nTry 'quillon-cli --help'.\n");
    }
  }
  EXPECT_FALSE(Exists(source + ".0.txt"));
  EXPECT_FALSE(Exists(ReportPath(source, SplitMethod::MasksSingle)));
}

// A source that cannot be the stopped pass's is refused before it is read,
// and the outputs keep what they held.
TEST_F(ResumeAfterTest, SourceThatDoesNotFitTheOutputsIsRefused) {
  // Each case spoils one thing and keeps the rest fit for resuming: the time of the source, its
  // number of lines, or the name of the outputs.
  const struct {
    const char* name;
    int sourceLines;
    int sourceModified;  // seconds from now
    const char* prefix;  // the outputs resumed; nullptr: those of the stopped pass
    const char* message;
  } cases[] = {
      {"source modified after the stop", kLines, +60, nullptr,
       "Cannot resume: the source file \"SOURCE\" was modified after its output files were last "
       "written, so it may no longer begin with the lines the stopped pass read. Run the pass "
       "again from the start.\n"},
      {"fewer lines than N", kStopAt - 1, -60, nullptr,
       "The source file \"SOURCE\" holds only 1199 lines, fewer than the 1200 to resume after. "
       "Nothing was written.\n"},
      {"outputs of another name", kLines, -60, "other",
       "Cannot resume: none of the output files of this command exists (the first is "
       "\"OTHER.0.txt\"). Give the output names of the stopped pass (--prefix or --names).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StopAfter({"blackwhite"});
    // Taken anew for each case, because the outputs are not removed between cases and StopAfter
    // runs another pass into them.
    const std::string stopped = Outputs(source);
    WriteFile(source, Lines(0, c.sourceLines));
    // Has to follow the write, which sets the modification time to now.
    SetModified(source, c.sourceModified);
    std::vector<std::string> args{"blackwhite", "--resume-after", std::to_string(kStopAt)};
    const std::string other = dir.File("other");
    if (c.prefix != nullptr) args.insert(args.end(), {"--prefix", other});
    args.push_back(source);

    const CliResult result = Cli(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    std::string message = c.message;
    // The paths are known only at run time, so the table holds placeholders. A message has each of
    // them at most once, and one replacement is enough.
    if (const size_t at = message.find("SOURCE"); at != std::string::npos) {
      message.replace(at, 6, source);
    }
    if (const size_t at = message.find("OTHER"); at != std::string::npos) {
      message.replace(at, 5, other);
    }
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(Outputs(source), stopped);
    EXPECT_FALSE(Exists(other + ".0.txt"));
  }
}

// Standard input cannot be looked at before it is read: N is trusted, even
// where a file of the same bytes would be refused.
TEST_F(ResumeAfterTest, StandardInputIsTrusted) {
  StopAfter({"blackwhite"});
  SetModified(source, +60);
  // The shell receives the tool as $0 and the source as $1, so neither path needs quoting inside
  // the script. With exec the tool takes the shell's place, and the status is its own. Standard
  // input has no name to derive outputs from, hence the --prefix.
  const testing::ProcessResult result = testing::RunProcess(
      "/bin/sh", {"-c", "exec \"$0\" blackwhite --resume-after 1200 --prefix \"$1\" - < \"$1\"",
                  QUILLON_CLI_PATH, source});
  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.status, 0) << result.Describe();
  EXPECT_EQ(result.out, "Job is done :)\n3000 records processed\n");
  ASSERT_EQ(Cli({"blackwhite", "--prefix", dir.File("whole"), source}).status, 0);
  EXPECT_EQ(Outputs(source), Outputs(dir.File("whole")));
}

}  // namespace
}  // namespace quillon
