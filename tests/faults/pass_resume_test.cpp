// Resuming a stopped pass: a pass stopped after N lines and a pass that
// resumes it after N lines leave the targets exactly as one whole pass does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/command_table.h"
#include "engine/run_command.h"
#include "lineops/errors.h"
#include "support/compress.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::Compress;
using testing::Exists;
using testing::FakeHost;
using testing::Format;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr int kLines = 6000;
constexpr int64_t kStopAt = 2300;  // a feedback point, between two buffer writes

// Lines that every command routes somewhere: some match the masks (also as
// wildcards, also with a non-ASCII mask), some fit the prepare rule, lengths
// vary, line ends mix CR LF, LF and CR.
std::string SourceLines(int count) {
  static const char* const kEndings[] = {".com/", ".net/", ".org/", ".io/", "caf\xC3\xA9/"};
  static const char* const kBreaks[] = {"\r\n", "\n", "\r\n", "\r"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "http://site" + std::to_string(i * 7919 % 1000) + kEndings[i % 5] + "a/b/c/" +
            std::string(static_cast<size_t>(i % 13), 'x') + kBreaks[i % 4];
  }
  return text;
}

struct ResumeCase {
  const char* name;
  const char* command;  // quillon-cli's name of the command
  const char* masks;
  bool useSubstring = true;
  bool unicode = false;
  std::optional<Format> sourceFormat = std::nullopt;  // the source as the compressor leaves it
  const char* nameEnding = "";                        // appended to every generated output name
};

const ResumeCase kCases[] = {
    {.name = "many", .command = "many", .masks = ".com/\r\n.net/\r\n.org/\r\n"},
    {.name = "single", .command = "single", .masks = ".com/\r\nsite1\r\n.org/\r\n"},
    {.name = "blackwhite", .command = "blackwhite", .masks = ".com/\r\n.io/\r\n"},
    {.name = "random", .command = "random", .masks = ""},
    {.name = "prepare", .command = "prepare", .masks = ""},
    {.name = "md5", .command = "md5", .masks = ""},
    {.name = "qlhash", .command = "qlhash", .masks = ""},
    {.name = "many_wildcard",
     .command = "many",
     .masks = "*.com/*\r\nhttp://site1??.*\r\n*[0-4].org/*\r\n",
     .useSubstring = false},
    {.name = "single_unicode",
     .command = "single",
     .masks = "caf\xC3\xA9/\r\n.net/\r\n",
     .unicode = true},
    {.name = "blackwhite_wildcard_unicode",
     .command = "blackwhite",
     .masks = "*caf\xC3\xA9/*\r\n*.io/*\r\n",
     .useSubstring = false,
     .unicode = true},
    {.name = "many_gzip_source",
     .command = "many",
     .masks = ".com/\r\n.net/\r\n",
     .sourceFormat = Format::Gzip},
    {.name = "random_zstd_source", .command = "random", .masks = "", .sourceFormat = Format::Zstd},
    {.name = "md5_xz_source", .command = "md5", .masks = "", .sourceFormat = Format::Xz},
    {.name = "many_gz_outputs",
     .command = "many",
     .masks = ".com/\r\n.net/\r\n",
     .nameEnding = ".gz"},
    {.name = "random_zst_outputs", .command = "random", .masks = "", .nameEnding = ".zst"},
    {.name = "qlhash_gzip_source_zst_outputs",
     .command = "qlhash",
     .masks = "",
     .sourceFormat = Format::Gzip,
     .nameEnding = ".zst"},
};

// What a target holds as text: outputs named .gz or .zst are read back
// through every member or frame they hold.
std::string TargetText(const std::string& path) {
  const std::string bytes = ReadFile(path);
  if (path.ends_with(".gz")) return DecompressAll(Format::Gzip, bytes);
  if (path.ends_with(".zst")) return DecompressAll(Format::Zstd, bytes);
  return bytes;
}

class PassResumeTest : public ::testing::TestWithParam<ResumeCase> {
 protected:
  // A host over a source of `lines` lines in `dir`, each output name with the
  // case's ending.
  static FakeHost HostIn(const TempDir& dir, int lines) {
    const ResumeCase& c = GetParam();
    FakeHost host;
    host.source = dir.File("source.txt");
    const std::string text = SourceLines(lines);
    WriteFile(host.source, c.sourceFormat ? Compress(*c.sourceFormat, text) : text);
    host.GenerateNames();
    for (std::string& name : host.names) name += c.nameEnding;
    host.masks = c.masks;
    host.useSubstring = c.useSubstring;
    host.unicodeMode = c.unicode;
    host.bufferSize = 500;
    host.feedbackInterval = 100;
    return host;
  }

  // A pass as a new program runs it: the generator starts from its seed.
  static PassOutcome Run(FakeHost& host, int64_t resumeAfter = 0) {
    ProgramState state;
    return RunCommand(host, state, *FindCommand(GetParam().command),
                      {.hashHalfLength = 4, .resumeAfter = resumeAfter});
  }

  static void StopAt(FakeHost& host, int64_t at) {
    host.stopPassWhen = [at](const FakeHost& h) {
      return !h.counters.empty() && h.counters.back() >= at;
    };
  }

  // Every target file's text, in target order.
  static std::string Targets(const FakeHost& host) {
    std::string all;
    for (int k = 0; k < kAllTargets; ++k) {
      const std::string name = host.NameOf(k);
      if (Exists(name)) all += std::to_string(k) + ":" + TargetText(name) + "\n";
    }
    return all;
  }
  // Every target of one whole pass, stopped nowhere.
  std::string WholePassTargets() {
    TempDir dir;
    FakeHost whole = HostIn(dir, kLines);
    Run(whole);
    return Targets(whole);
  }
};

TEST_P(PassResumeTest, StopThenResumeEqualsOneWholePass) {
  const std::string whole = WholePassTargets();

  TempDir dir;
  FakeHost stopped = HostIn(dir, kLines);
  StopAt(stopped, kStopAt);
  const PassOutcome stop = Run(stopped);
  ASSERT_TRUE(stop.stopped);
  ASSERT_EQ(stop.lines, kStopAt);
  ASSERT_NE(Targets(stopped), whole) << "the stop came too late to show anything";

  FakeHost resumed = HostIn(dir, kLines);
  const PassOutcome outcome = Run(resumed, stop.lines);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(outcome.lines, kLines);
  EXPECT_EQ(Targets(resumed), whole);
  ASSERT_EQ(resumed.completions.size(), 1u);
  EXPECT_EQ(resumed.completions[0], "Job is done :)\r\n6000 records processed");
  EXPECT_EQ(resumed.log.back(),
            "Complete processing: " + resumed.source + " [total records processed=6000]");
  // The skipped lines are counted at the feedback points as any others.
  ASSERT_FALSE(resumed.counters.empty());
  EXPECT_EQ(resumed.counters.front(), 100);
  EXPECT_EQ(resumed.counters.back(), kLines);
}

// A resumed pass stopped before it has passed over its N lines stops at N,
// with nothing written, so that it can be resumed from N again.
TEST_P(PassResumeTest, StopDuringTheSkipKeepsTheResumePoint) {
  const std::string whole = WholePassTargets();

  TempDir dir;
  FakeHost stopped = HostIn(dir, kLines);
  StopAt(stopped, kStopAt);
  Run(stopped);
  const std::string atStop = Targets(stopped);

  FakeHost stoppedAgain = HostIn(dir, kLines);
  StopAt(stoppedAgain, 1000);
  const PassOutcome early = Run(stoppedAgain, kStopAt);
  EXPECT_TRUE(early.stopped);
  EXPECT_EQ(early.lines, kStopAt);
  ASSERT_EQ(stoppedAgain.completions.size(), 1u);
  EXPECT_EQ(stoppedAgain.completions[0], "Job stopped\r\n2300 records processed");
  EXPECT_EQ(Targets(stoppedAgain), atStop);

  FakeHost resumed = HostIn(dir, kLines);
  Run(resumed, early.lines);
  EXPECT_EQ(Targets(resumed), whole);
}

std::string CaseName(const ::testing::TestParamInfo<ResumeCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EverySplit, PassResumeTest, ::testing::ValuesIn(kCases), CaseName);

// Resuming after as many lines as the source holds, or more, or through a
// command that has nothing to resume.
TEST(PassResumeLimitsTest, ResumePointAtOrBeyondTheEndOfTheSource) {
  struct Case {
    const char* name;
    int64_t resumeAfter;
    const char* error;  // nullptr: the pass completes with nothing more written
  } const cases[] = {
      {"exactly the lines of the source", 40, nullptr},
      {"one line more", 41,
       "The source file \"SOURCE\" holds only 40 lines, fewer than the 41 to resume after. "
       "Nothing was written."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FakeHost host;
    host.source = dir.File("source.txt");
    WriteFile(host.source, SourceLines(40));
    host.GenerateNames();
    host.masks = ".com/\r\n";
    const std::string before = "kept\r\n";
    WriteFile(host.NameOf(1), before);
    ProgramState state;
    const Command& many = *FindCommand("many");
    if (c.error == nullptr) {
      const PassOutcome outcome = RunCommand(host, state, many, {.resumeAfter = c.resumeAfter});
      EXPECT_EQ(outcome.lines, 40);
      ASSERT_EQ(host.completions.size(), 1u);
      EXPECT_EQ(host.completions[0], "Job is done :)\r\n40 records processed");
    } else {
      std::string error = c.error;
      error.replace(error.find("SOURCE"), 6, host.source);
      try {
        RunCommand(host, state, many, {.resumeAfter = c.resumeAfter});
        ADD_FAILURE() << "the pass ran";
      } catch (const CommandError& e) {
        EXPECT_EQ(e.what(), error);
      }
      EXPECT_TRUE(host.completions.empty());
      EXPECT_TRUE(host.currentlyEnabled) << "the inputs are enabled after the error";
    }
    EXPECT_EQ(ReadFile(host.NameOf(1)), before);
    EXPECT_FALSE(Exists(host.NameOf(0)));
  }
}

TEST(PassResumeLimitsTest, StatisticsCannotBeResumed) {
  TempDir dir;
  FakeHost host;
  host.source = dir.File("source.txt");
  WriteFile(host.source, SourceLines(40));
  host.GenerateNames();
  ProgramState state;
  EXPECT_THROW(RunCommand(host, state, *FindCommand("stata-many"), {.resumeAfter = 10}),
               CommandError);
  EXPECT_TRUE(host.log.empty());
  EXPECT_FALSE(Exists(dir.File("source.txt.stata.method1.txt")));
}

}  // namespace
}  // namespace quillon
