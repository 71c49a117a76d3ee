/*
 * Runs whole passes through RunDriver with a fake host and real files in a temporary folder. A
 * test writes the source, sets masks, names and sizes on the host, runs one or more split methods,
 * then compares the target files with the expected bytes and looks at what the host recorded, such
 * as counters, log and completions. Target files are appended to, so a file left by one run has to
 * be removed before a later run's output can be compared whole. The onEvents hook changes host
 * settings in the middle of a pass, at the feedback steps.
 */
#include "engine/run_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "engine/pass/helper_thread.h"
#include "lineops/errors.h"
#include "lineops/line_hash.h"
#include "support/compress.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::Exists;
using testing::FakeHost;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class RunDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.source = dir.File("source.txt");
    host.GenerateNames();
  }
  void Source(const std::string& bytes) { WriteFile(host.source, bytes); }
  // Looks the name up at the time of the call, so after a test changes host.names this reads the
  // file under the new name.
  std::string Target(int k) const { return ReadFile(host.NameOf(k)); }
  bool HasTarget(int k) const { return Exists(host.NameOf(k)); }
  PassOutcome Run(SplitMethod method) { return RunDriver(host, state, method); }

  TempDir dir;
  FakeHost host;
  // Kept between the runs of one test and new for the next test. The random split relies on both:
  // its sequence goes on in a second run and starts from the seed in a new test.
  ProgramState state;
};

std::string Lines(int count, const std::string& text) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text + "\r\n";
  return all;
}

TEST_F(RunDriverTest, MasksSplitRoutesByMethod) {
  // Four lines with three kinds of line end and none after the last; in the targets each of them
  // ends in CR LF.
  Source("apple and pear\nbread\r\nplum jam\rpear tart");
  host.masks = "apple\r\npear\r\nplum\r\n";

  Run(SplitMethod::MasksMany);
  EXPECT_EQ(Target(1), "apple and pear\r\n");
  // A line goes to the target of each mask it holds, so "apple and pear" is in targets 1 and 2.
  EXPECT_EQ(Target(2), "apple and pear\r\npear tart\r\n");
  EXPECT_EQ(Target(3), "plum jam\r\n");
  EXPECT_EQ(Target(0), "bread\r\n");
  EXPECT_FALSE(HasTarget(4));

  for (int k = 0; k <= 3; ++k) std::filesystem::remove(host.NameOf(k));
  Run(SplitMethod::MasksSingle);
  EXPECT_EQ(Target(1), "apple and pear\r\n");
  // Here the first matching mask takes the line, so "apple and pear" is missing from target 2.
  EXPECT_EQ(Target(2), "pear tart\r\n");

  for (int k = 0; k <= 3; ++k) std::filesystem::remove(host.NameOf(k));
  Run(SplitMethod::BlackAndWhite);
  // One match with whichever mask sends a line to target 1, in source order; the rest go to target
  // 0.
  EXPECT_EQ(Target(1), "apple and pear\r\nplum jam\r\npear tart\r\n");
  EXPECT_EQ(Target(0), "bread\r\n");
  EXPECT_FALSE(HasTarget(2));
}

TEST_F(RunDriverTest, OnlyTheFirst255MasksCountExceptForBlackAndWhite) {
  std::string masks;
  // The "#" closes the number: without it mask "m2" would also be found in "m255" and the line
  // would reach several targets.
  for (int i = 1; i <= 300; ++i) masks.append("m").append(std::to_string(i)).append("#\n");
  host.masks = masks;
  Source("x m255# x\nx m256# x\nx m300# x\n");

  Run(SplitMethod::MasksMany);
  EXPECT_EQ(Target(255), "x m255# x\r\n");
  // Only masks 256 and 300 match these lines, and both lie past the limit, so the lines count as
  // unmatched.
  EXPECT_EQ(Target(0), "x m256# x\r\nx m300# x\r\n");
  EXPECT_FALSE(HasTarget(256));

  std::filesystem::remove(host.NameOf(0));
  std::filesystem::remove(host.NameOf(255));
  Run(SplitMethod::MasksSingle);
  EXPECT_EQ(Target(0), "x m256# x\r\nx m300# x\r\n");

  std::filesystem::remove(host.NameOf(0));
  Run(SplitMethod::BlackAndWhite);
  // With all 300 masks in use each line finds its own, and nothing is left for target 0.
  EXPECT_EQ(Target(1), "x m255# x\r\nx m256# x\r\nx m300# x\r\n");
  EXPECT_FALSE(HasTarget(0));
}

TEST_F(RunDriverTest, EmptyMaskListSendsEverythingToTargetZero) {
  Source("a\nb\n");
  for (SplitMethod method :
       {SplitMethod::MasksMany, SplitMethod::MasksSingle, SplitMethod::BlackAndWhite}) {
    // In the first round there is no file yet; remove then just returns false.
    std::filesystem::remove(host.NameOf(0));
    Run(method);
    EXPECT_EQ(Target(0), "a\r\nb\r\n");
    EXPECT_FALSE(HasTarget(1));
  }
}

// Two targets that share one file show where each block begins and ends.
TEST_F(RunDriverTest, BlocksCarryBufferSizePlusOneLinesAndTheRestAtTheEnd) {
  std::string source;
  for (int i = 0; i < 25000; ++i) source += "a\nb\n";
  Source(source);
  host.masks = "a\nb\n";
  host.names[2] = host.names[1];
  Run(SplitMethod::MasksSingle);
  // Each target gets 25,000 = 2 * 10,001 + 4,998 lines. The buffer of "a" fills one line before
  // that of "b", so its block comes first each time, and the final flush keeps the same order.
  EXPECT_EQ(Target(1), Lines(10001, "a") + Lines(10001, "b") + Lines(10001, "a") +
                           Lines(10001, "b") + Lines(4998, "a") + Lines(4998, "b"));
}

TEST_F(RunDriverTest, BufferSizeOneWritesPairsAndASingleLineAtTheEnd) {
  host.bufferSize = 1;
  host.masks = "a\nb\n";
  host.names[2] = host.names[1];
  Source("a1\nb1\na2\nb2\na3\n");
  Run(SplitMethod::MasksSingle);
  // A buffer is written when it holds one line more than the size, here two: a2 sends out a1 and
  // a2, b2 sends out b1 and b2, and a3 waits for the end of the pass.
  EXPECT_EQ(Target(1), "a1\r\na2\r\nb1\r\nb2\r\na3\r\n");
}

TEST_F(RunDriverTest, BufferSizeChangedDuringThePassAppliesFromTheNextLine) {
  std::string source;
  for (int i = 0; i < 10; ++i) source += "a\nb\n";
  Source(source);
  host.masks = "a\nb\n";
  host.names[2] = host.names[1];
  host.feedbackInterval = 4;
  host.onEvents = [](FakeHost& h) { h.bufferSize = 1; };  // after line 4: a, b, a, b
  Run(SplitMethod::MasksSingle);
  // Each buffer held two lines when the size dropped to 1; the next line makes three.
  EXPECT_EQ(Target(1), Lines(3, "a") + Lines(3, "b") + Lines(2, "a") + Lines(2, "b") +
                           Lines(2, "a") + Lines(2, "b") + Lines(2, "a") + Lines(2, "b") +
                           Lines(1, "a") + Lines(1, "b"));
}

TEST_F(RunDriverTest, FinalFlushGoesInTargetOrderThenTargetZero) {
  host.masks = "a\nb\nc\n";
  Source("c\nzzz\nb\n");
  Run(SplitMethod::MasksMany);
  // The names are asked for in target order, though "c" came first in the source. Target 1 got no
  // line, so its name is not asked for.
  EXPECT_EQ(host.nameReads, (std::vector<int>{2, 3, 0}));
}

TEST_F(RunDriverTest, SecondPassAppendsAfterTheFirst) {
  host.masks = "";
  Source("one\n\ntwo");
  Run(SplitMethod::MasksMany);
  Run(SplitMethod::MasksMany);
  // The empty line is kept, and "two" gets a line end it lacked in the source, so the second pass
  // starts on a line of its own.
  EXPECT_EQ(Target(0), "one\r\n\r\ntwo\r\none\r\n\r\ntwo\r\n");
}

TEST_F(RunDriverTest, CompletionLogAndInputs) {
  Source("a\nb\nc\n");
  const PassOutcome outcome = Run(SplitMethod::MasksMany);
  EXPECT_EQ(outcome.lines, 3);
  EXPECT_EQ(host.completions, (std::vector<std::string>{"Job is done :)\r\n3 records processed"}));
  // The completion message comes while the inputs are still disabled; they are enabled again only
  // after it.
  EXPECT_TRUE(host.inputsDisabledAtCompletion);
  EXPECT_EQ(host.inputsEnabled, (std::vector<bool>{false, true}));
  EXPECT_EQ(host.finalCounter, 3);
  EXPECT_EQ(host.log, (std::vector<std::string>{
                          "Start processing: " + host.source + " [method=1]",
                          "Complete processing: " + host.source + " [total records processed=3]"}));
}

TEST_F(RunDriverTest, MissingSourceOrFolderShowsTheProblemAndNothingElse) {
  WriteFile(dir.File("file"), "a\n");
  const struct {
    std::string path, reason;
  } cases[] = {
      {"", "no file name was given"},
      {dir.File("none.txt"), "does not exist"},
      {dir.File("file") + "/under", "does not exist"},
      {dir.path().string(), "is a folder"},
  };
  for (const auto& [path, reason] : cases) {
    // A new host for each row, so that the records checked below hold nothing from the row before.
    FakeHost fresh;
    fresh.source = path;
    RunDriver(fresh, state, SplitMethod::Random);
    EXPECT_EQ(fresh.problems,
              (std::vector<std::string>{
                  "There is a problem with chosen file, please choose another one."}));
    EXPECT_EQ(fresh.problemDetails, (std::vector<std::string>{path + ": " + reason}));
    // The source is checked before the start is logged and before the inputs are disabled, so
    // neither leaves a trace.
    EXPECT_TRUE(fresh.log.empty());
    EXPECT_TRUE(fresh.inputsEnabled.empty());
    EXPECT_TRUE(fresh.completions.empty());
  }
}

// A pass that fails part-way shows how many lines it handled, as one that
// ends does.
TEST_F(RunDriverTest, FailedPassShowsTheLinesItProcessed) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "line " + std::to_string(i) + "\n";
  std::string damaged = testing::Compress(testing::Format::Gzip, text);
  damaged.resize(damaged.size() / 2);  // a download cut short
  Source(damaged);
  EXPECT_THROW(Run(SplitMethod::Random), std::exception);
  ASSERT_TRUE(host.finalCounter.has_value());
  EXPECT_GT(*host.finalCounter, 0);
  EXPECT_LT(*host.finalCounter, 200000);
  // The final figure must not fall behind the last one shown during the pass; if none was shown,
  // it is compared with 0.
  EXPECT_GE(*host.finalCounter, host.counters.empty() ? 0 : host.counters.back());
}

TEST_F(RunDriverTest, EmptySourceWritesNothing) {
  Source("");
  Run(SplitMethod::Random);
  EXPECT_EQ(host.completions.at(0), "Job is done :)\r\n0 records processed");
  EXPECT_EQ(host.finalCounter, 0);
  // A target without lines is not written at all, so no name is asked for.
  EXPECT_TRUE(host.nameReads.empty());
}

TEST_F(RunDriverTest, RandomSplitFollowsMt19937SeededWithZero) {
  // The first outputs of the reference MT19937 from seed 0 are 2357136044,
  // 2546248239, 3071714933: targets 140, 151 and 183.
  Source("first\nsecond\nthird\n");
  Run(SplitMethod::Random);
  EXPECT_EQ(Target(140), "first\r\n");
  EXPECT_EQ(Target(151), "second\r\n");
  EXPECT_EQ(Target(183), "third\r\n");

  // The sequence goes on in the next run of the same program.
  std::mt19937 expected(0);
  // Skips the three outputs that the first run used up, one for each line.
  for (int i = 0; i < 3; ++i) expected();
  // The target is the top eight bits of the 32-bit output: 2357136044 / 2^24 is about 140.5, which
  // gives target 140.
  const int next = static_cast<int>(expected() >> 24);
  Source("again\n");
  Run(SplitMethod::Random);
  EXPECT_NE(Target(next).find("again\r\n"), std::string::npos);
}

TEST_F(RunDriverTest, RandomSplitSpreadsOverTargets0To255) {
  std::string source;
  for (int i = 0; i < 100000; ++i) source += "l\n";
  Source(source);
  Run(SplitMethod::Random);
  size_t total = 0;
  for (int k = 0; k < 256; ++k) {
    // Each line takes three bytes in the target: "l", CR and LF.
    const size_t lines = Target(k).size() / 3;
    // The mean is 100000 / 256, about 391 lines. The bounds lie some seven standard deviations
    // (about 20 lines each) away, and the fixed seed makes the result the same on each run.
    EXPECT_GT(lines, 250u) << k;
    EXPECT_LT(lines, 540u) << k;
    total += lines;
  }
  EXPECT_EQ(total, 100000u);
  EXPECT_FALSE(HasTarget(256));
}

TEST_F(RunDriverTest, PrepareRoutesPartOrWholeLine) {
  Source("http://example.com/dir/page.html\nno-slash\n");
  Run(SplitMethod::Prepare);
  EXPECT_EQ(Target(1), "http://example.com\r\n");
  // The part cut from the first line goes to target 1; a line that yields no part goes whole to
  // target 0.
  EXPECT_EQ(Target(0), "no-slash\r\n");
}

TEST_F(RunDriverTest, Md5WritesOneDigestPerLineToTargetOne) {
  Source("abc\n\n");
  Run(SplitMethod::Md5);
  // The digest covers the line without its line end, and an empty line gets one too, that of zero
  // bytes.
  EXPECT_EQ(Target(1), "900150983cd24fb0d6963f7d28e17f72\r\nd41d8cd98f00b204e9800998ecf8427e\r\n");
  EXPECT_FALSE(HasTarget(0));
}

// A run long enough to be hashed in chunks on two threads: every line still
// gets its own digest, in its place.
TEST_F(RunDriverTest, Md5OfALongRunKeepsEveryDigestInItsPlace) {
  std::string source;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string line =
        "line " + std::to_string(i) + std::string(static_cast<size_t>(i % 70), 'x');
    source += line + "\n";
    expected += Md5Hex(line) + "\r\n";
  }
  Source(source);
  Run(SplitMethod::Md5);
  EXPECT_EQ(Target(1), expected);
}

TEST_F(RunDriverTest, BadBufferTextStopsBeforeReading) {
  Source("a\n");
  host.bufferText = "12x";
  try {
    Run(SplitMethod::Random);
    FAIL() << "no error";
  } catch (const CommandError& error) {
    EXPECT_STREQ(error.what(), "\"12x\" is an invalid integer");
  }
  EXPECT_TRUE(host.nameReads.empty());
  // The start is logged before the buffer text is parsed; the completion line is missing.
  EXPECT_EQ(host.log.size(), 1u);
  // The inputs are enabled again and the running flag is cleared although the pass ends with an
  // exception.
  EXPECT_EQ(host.inputsEnabled, (std::vector<bool>{false, true}));
  EXPECT_FALSE(state.passRunning);
}

TEST_F(RunDriverTest, BadPrepareSettingStopsBeforeReading) {
  Source("a/b\n");
  host.prepareSetting = "/x010";
  EXPECT_THROW(Run(SplitMethod::Prepare), CommandError);
  EXPECT_TRUE(host.nameReads.empty());
}

TEST_F(RunDriverTest, InvalidWildcardMaskStopsAtTheFirstLineThatReachesIt) {
  host.useSubstring = false;
  // Lines that start with "a" are taken by the first mask and do not get to the second, whose
  // range runs backwards. Line "b" is the first to be tried against it.
  host.masks = "a*\n[z-a]\n";
  host.bufferSize = 1;
  Source("a1\na2\na3\nb\na4\n");
  try {
    Run(SplitMethod::MasksSingle);
    FAIL() << "no error";
  } catch (const CommandError& error) {
    EXPECT_STREQ(error.what(), "The char set in mask \"[z-a]\" is not valid!");
  }
  // a1 and a2 went out in a block before line b reached the bad mask; a3 stays buffered.
  EXPECT_EQ(Target(1), "a1\r\na2\r\n");
  EXPECT_EQ(host.log.size(), 1u);
  EXPECT_TRUE(host.completions.empty());
  EXPECT_TRUE(host.currentlyEnabled);
}

// A run of lines long enough to be matched in chunks on two threads: the
// first line that reaches the bad mask stops the pass there, whichever chunk
// it is in (first, middle, last, either side of a chunk's edge), and every
// line before it is routed.
TEST_F(RunDriverTest, InvalidWildcardMaskStopsAtItsLineInAnyChunkOfARun) {
  host.useSubstring = false;
  host.masks = "a*\n[z-a]\n";
  host.bufferSize = 1;  // a target is written every two lines
  constexpr int kLines = 2000;
  const size_t chunks = ChunkCount(kLines);
  ASSERT_GE(chunks, 4u);
  // The first line of chunk 3, counted from 0; the check above makes sure that this chunk exists.
  const int third = static_cast<int>(ChunkStart(3, chunks, kLines));
  const int last = static_cast<int>(ChunkStart(chunks - 1, chunks, kLines));
  for (const int bad : {0, 7, third - 1, third, third + 1, last, 1998, 1999}) {
    SCOPED_TRACE(bad);
    std::string source;
    std::string written;  // the lines of target 1 before the bad one, in whole blocks
    for (int i = 0; i < kLines; ++i) {
      std::string line = i == bad ? "b" : "a";
      if (i != bad) line += std::to_string(i);
      source += line + "\n";
      if (i < bad - bad % 2) written += line + "\r\n";
    }
    Source(source);
    std::filesystem::remove(host.NameOf(1));
    EXPECT_THROW(Run(SplitMethod::MasksSingle), CommandError);
    // With the bad line at 0 nothing is written and the file does not exist, which counts as empty
    // here.
    EXPECT_EQ(HasTarget(1) ? Target(1) : "", written);
  }
}

TEST_F(RunDriverTest, FailedWritesAreReportedAndThePassGoesOn) {
  Source("a\nb\nc\n");
  host.masks = "a\nb\nc\n";
  // The folder does not exist and the write does not create it, so targets 1 and 2 lose one line
  // each while target 3 is written as usual.
  host.names[1] = dir.File("missing-folder/one.txt");
  host.names[2] = dir.File("missing-folder/two.txt");
  const PassOutcome outcome = Run(SplitMethod::MasksMany);
  EXPECT_EQ(outcome.lines, 3);
  EXPECT_EQ(outcome.failures.LostLines(), 2);
  ASSERT_EQ(outcome.failures.targets.size(), 2u);
  EXPECT_EQ(outcome.failures.targets[0].path, dir.File("missing-folder/one.txt"));
  EXPECT_EQ(outcome.failures.targets[1].index, 2);
  EXPECT_EQ(Target(3), "c\r\n");
  EXPECT_EQ(host.completions.size(), 1u);
  EXPECT_FALSE(host.completionFailures.at(0).empty());
  EXPECT_NE(outcome.failures.Describe().find("2 lines could not be written"), std::string::npos);
}

// A target the command can write to needs a name; which ones it can write
// depends on the command (and, for the mask splits, on the number of masks).
TEST_F(RunDriverTest, PassWithAnUnnamedTargetIsRefusedBeforeItStarts) {
  Source("a\nb\nc\n");
  // Three masks make targets 0 to 3 writable for the first two methods, so a missing name matters
  // at 3 but not at 4.
  host.masks = "a\nb\nc\n";
  const struct {
    SplitMethod method;
    int unnamed;   // a target without a name
    bool refused;  // whether the command can write to it
  } cases[] = {
      {SplitMethod::MasksMany, 3, true},
      {SplitMethod::MasksMany, 4, false},
      {SplitMethod::MasksSingle, 0, true},
      {SplitMethod::BlackAndWhite, 1, true},
      {SplitMethod::BlackAndWhite, 2, false},
      {SplitMethod::Random, 255, true},
      {SplitMethod::Random, 256, false},
      {SplitMethod::Prepare, 0, true},
      {SplitMethod::Md5, 1, true},
      {SplitMethod::Md5, 0, false},
      {SplitMethod::SaltedHash, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("method " + std::to_string(int(c.method)) + ", target " +
                 std::to_string(c.unnamed));
    // Brings back the name that the row before blanked, and then clears its files, as a refused
    // row must find no target on disk.
    host.GenerateNames();
    for (const std::string& name : host.names) std::filesystem::remove(name);
    host.names[static_cast<size_t>(c.unnamed)] = "";
    host.log.clear();
    host.completions.clear();
    if (c.refused) {
      try {
        Run(c.method);
        // Records the failure and goes on with the next row, where FAIL would leave the whole
        // test.
        ADD_FAILURE() << "not refused";
      } catch (const CommandError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Target " + std::to_string(c.unnamed) + " has no output file name: line " +
                      std::to_string(c.unnamed) +
                      " of the output file names (counted from 0) is missing or empty. Choose "
                      "the source file with \"...\" to generate the names, or type them.");
      }
      EXPECT_TRUE(host.log.empty());
      EXPECT_TRUE(host.completions.empty());
      for (int k = 0; k < kAllTargets; ++k) EXPECT_FALSE(HasTarget(k)) << k;
    } else {
      EXPECT_NO_THROW(Run(c.method));
      EXPECT_EQ(host.completions.size(), 1u);
    }
  }
  // A list cut short counts as missing names.
  host.GenerateNames();
  // Names 0 and 1 are left, while three masks also need targets 2 and 3.
  host.names.resize(2);
  EXPECT_THROW(Run(SplitMethod::MasksMany), CommandError);
}

TEST_F(RunDriverTest, RefusesToWriteIntoItsOwnSource) {
  Source("a\nb\n");
  host.names[0] = host.source;
  EXPECT_THROW(Run(SplitMethod::MasksMany), CommandError);
  EXPECT_EQ(ReadFile(host.source), "a\nb\n");
  EXPECT_TRUE(host.log.empty());

  // A name edited to the source during the pass is refused at the write.
  host.GenerateNames();
  host.bufferSize = 1;
  // The names are good when the pass starts. After the first line target 0 is pointed at the
  // source, and the second line fills its buffer of two, so the write meets the new name and both
  // lines are lost.
  host.onEvents = [](FakeHost& h) { h.names[0] = h.source; };
  host.feedbackInterval = 1;
  const PassOutcome outcome = Run(SplitMethod::MasksMany);
  EXPECT_EQ(ReadFile(host.source), "a\nb\n");
  EXPECT_EQ(outcome.failures.LostLines(), 2);
}

TEST_F(RunDriverTest, FeedbackStepShowsMultiplesOfTheInterval) {
  std::string source;
  for (int i = 0; i < 250; ++i) source += "l\n";
  Source(source);
  host.feedbackInterval = 1;
  Run(SplitMethod::Random);
  EXPECT_EQ(host.counters.size(), 250u);
  EXPECT_EQ(host.speeds.size(), 5u);  // every 50 lines
  EXPECT_EQ(host.finalCounter, 250);

  // Drops the counters of the first run; SetUp then gives the new host its source and names again.
  host = FakeHost{};
  SetUp();
  Source(source);
  host.feedbackInterval = 100;
  Run(SplitMethod::Random);
  // The closing total of 250 is no multiple of 100, so it is not among the counters shown on the
  // way.
  EXPECT_EQ(host.counters, (std::vector<int64_t>{100, 200}));
  EXPECT_TRUE(host.speeds.empty());
}

TEST_F(RunDriverTest, ChangesDuringThePassApplyFromTheNextLine) {
  std::string source;
  for (int i = 0; i < 300; ++i) source += "xa\n";
  Source(source);
  // As a substring the mask looks for its asterisks too, which "xa" does not have; as a wildcard
  // it matches.
  host.masks = "*a*";
  // Larger than the 300 lines of the source, so nothing is written before the end and the name in
  // force then decides the file.
  host.bufferSize = 1000;
  host.onEvents = [](FakeHost& h) {
    if (h.eventRuns == 1) h.useSubstring = false;  // at line 100
    if (h.eventRuns == 2) {                        // at line 200
      h.names[1] = h.source + ".renamed";
      h.feedbackInterval = 7;
    }
  };
  // Taken before the pass, since NameOf(1) gives the new name afterwards.
  const std::string firstName = host.NameOf(1);
  Run(SplitMethod::MasksMany);
  EXPECT_EQ(Target(0), Lines(100, "xa"));
  // Lines 101 to 300 matched as wildcards, and were written at the end under the new name.
  EXPECT_EQ(ReadFile(host.source + ".renamed"), Lines(200, "xa"));
  EXPECT_FALSE(Exists(firstName));
  EXPECT_EQ(host.counters.at(2), 203);  // next multiple of 7 after 200
}

}  // namespace
}  // namespace quillon
