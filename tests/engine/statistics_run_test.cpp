/*
 * Runs StatisticsRun against a FakeHost and a small source in a temporary folder, then compares
 * the report file byte for byte with rows worked out by hand. The fixture sets up the source and
 * three masks; a test changes what it needs, runs one or more passes, and reads the report back
 * through the path that belongs to the method. The host's recorded log, completions and problems
 * show what the user would have been told. Reports are appended, so a second run of the same
 * method in one test adds to the first report.
 */
#include "engine/pass/statistics_run.h"

#include <gtest/gtest.h>

#include "lineops/errors.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::Exists;
using testing::FakeHost;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// GoogleTest builds a new fixture for each test, so no report or recorded host call carries over
// from one test to the next.
class StatisticsRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.source = dir.File("source.txt");
    host.GenerateNames();
    // The lines hold 9, 9, 14, 5 and 8 bytes without their CR LF, 45 in all. Every expected byte
    // count in this fixture rests on these lengths, so a change of text means working them out
    // again.
    WriteFile(host.source, "apple pie\r\npear tart\r\napple and pear\r\nbread\r\nplum jam\r\n");
    host.masks = "apple\r\npear\r\nplum";
  }
  std::string Report(SplitMethod method) { return ReadFile(ReportPath(host.source, method)); }

  TempDir dir;
  FakeHost host;
  ProgramState state;
};

// The methods differ on "apple and pear" (14 bytes), which fits two masks. MasksMany counts it
// under both, giving 9 + 14 = 23 twice; MasksSingle counts it under the first only, leaving pear
// 9; BlackAndWhite puts all matched lines under number 1, 9 + 9 + 14 + 8 = 40. "bread" fits no
// mask and is always row 0.
TEST_F(StatisticsRunTest, WorkedExampleForAllThreeMethods) {
  // Starts with CR LF because the last mask row is written above without a line end; the report
  // itself ends without one.
  const std::string tail = "\r\nTotal records processed: 5\r\nTotal time taken: 0 seconds :)";
  const std::string unmatched = "Number:0\tLines:1\tBytes:5\tMask: -\r\n";
  StatisticsRun(host, state, SplitMethod::MasksMany);
  EXPECT_EQ(Report(SplitMethod::MasksMany), unmatched +
                                                "Number:1\tLines:2\tBytes:23\tMask:[apple]\r\n"
                                                "Number:2\tLines:2\tBytes:23\tMask:[pear]\r\n"
                                                "Number:3\tLines:1\tBytes:8\tMask:[plum]" +
                                                tail);
  StatisticsRun(host, state, SplitMethod::MasksSingle);
  EXPECT_EQ(Report(SplitMethod::MasksSingle), unmatched +
                                                  "Number:1\tLines:2\tBytes:23\tMask:[apple]\r\n"
                                                  "Number:2\tLines:1\tBytes:9\tMask:[pear]\r\n"
                                                  "Number:3\tLines:1\tBytes:8\tMask:[plum]" +
                                                  tail);
  StatisticsRun(host, state, SplitMethod::BlackAndWhite);
  EXPECT_EQ(Report(SplitMethod::BlackAndWhite), unmatched +
                                                    "Number:1\tLines:4\tBytes:40\tMask:[apple]\r\n"
                                                    "Number:2\tLines:0\tBytes:0\tMask:[pear]\r\n"
                                                    "Number:3\tLines:0\tBytes:0\tMask:[plum]" +
                                                    tail);
  EXPECT_EQ(host.completions.back(), "Job is done :)\r\n5 records processed");
  EXPECT_TRUE(host.nameReads.empty());  // no target is written
  EXPECT_FALSE(Exists(host.NameOf(0)));
}

// A report appended to a file whose last byte is not a line end starts with
// CR LF, so reports never run into each other; after a line end, or in a new
// file, it starts as it always did.
TEST_F(StatisticsRunTest, SecondReportStartsOnARowOfItsOwn) {
  // The pass creates the file here, so nothing may stand before the first row.
  StatisticsRun(host, state, SplitMethod::MasksMany);
  const std::string first = Report(SplitMethod::MasksMany);
  EXPECT_EQ(first.rfind("Number:0\t", 0), 0u);
  EXPECT_TRUE(first.ends_with("seconds :)"));
  StatisticsRun(host, state, SplitMethod::MasksMany);
  EXPECT_EQ(Report(SplitMethod::MasksMany), first + "\r\n" + first);

  for (const char* before : {"notes\n", "notes\r"}) {
    // Each round overwrites the report, and a lone LF or a lone CR already counts as a line end:
    // the new row must follow it directly, with no CR LF in between.
    WriteFile(ReportPath(host.source, SplitMethod::MasksSingle), before);
    StatisticsRun(host, state, SplitMethod::MasksSingle);
    EXPECT_EQ(Report(SplitMethod::MasksSingle).find(std::string(before) + "Number:0\t"), 0u)
        << before;
  }
}

TEST_F(StatisticsRunTest, EmptyMaskListAndEmptySource) {
  // Without masks only row 0 is left, and it takes the whole source: 5 lines, 45 bytes.
  host.masks = "";
  StatisticsRun(host, state, SplitMethod::MasksSingle);
  EXPECT_EQ(Report(SplitMethod::MasksSingle),
            "Number:0\tLines:5\tBytes:45\tMask: -\r\nTotal records processed: 5\r\n"
            "Total time taken: 0 seconds :)");

  WriteFile(host.source, "");
  // The line end after "b" adds no third, empty mask. With no lines to count, each mask still gets
  // its row of zeros.
  host.masks = "a\nb\n";
  StatisticsRun(host, state, SplitMethod::MasksMany);
  EXPECT_EQ(Report(SplitMethod::MasksMany),
            "Number:0\tLines:0\tBytes:0\tMask: -\r\nNumber:1\tLines:0\tBytes:0\tMask:[a]\r\n"
            "Number:2\tLines:0\tBytes:0\tMask:[b]\r\nTotal records processed: 0\r\n"
            "Total time taken: 0 seconds :)");
}

TEST_F(StatisticsRunTest, Only255MasksAreCountedAndReportedForEveryMethod) {
  std::string masks;
  // The closing # keeps one mask from being part of another: a plain "m25" would be found inside
  // "m256" and the line would be counted there.
  for (int i = 1; i <= 300; ++i) masks.append("m").append(std::to_string(i)).append("#\n");
  host.masks = masks;
  WriteFile(host.source, "m256#\nm1#\n");
  StatisticsRun(host, state, SplitMethod::BlackAndWhite);
  const std::string report = Report(SplitMethod::BlackAndWhite);
  // The line "m256#" fits only mask 256, which is past the limit, so its 5 bytes land in row 0.
  EXPECT_EQ(report.rfind("Number:0\tLines:1\tBytes:5\tMask: -", 0), 0u);
  EXPECT_NE(report.find("Number:1\tLines:1\tBytes:3\tMask:[m1#]"), std::string::npos);
  EXPECT_NE(report.find("Number:255\tLines:0\tBytes:0\tMask:[m255#]"), std::string::npos);
  EXPECT_EQ(report.find("Number:256"), std::string::npos);
}

TEST_F(StatisticsRunTest, LogLinesAndMissingSource) {
  StatisticsRun(host, state, SplitMethod::MasksSingle);
  EXPECT_EQ(host.log, (std::vector<std::string>{
                          "Start processing: " + host.source + " [method=2 stata]",
                          "Complete processing: " + host.source + " [total records processed=5]"}));

  // A host of its own keeps its log apart from the two lines recorded above, so an empty log
  // proves that the failed pass logged not even its start.
  FakeHost missing;
  missing.source = dir.File("none.txt");
  StatisticsRun(missing, state, SplitMethod::MasksMany);
  EXPECT_EQ(missing.problems,
            (std::vector<std::string>{
                "There is a problem with the chosen file, please choose another one."}));
  EXPECT_TRUE(missing.log.empty());
}

TEST_F(StatisticsRunTest, InvalidMaskEndsThePassWithoutReport) {
  // With substring search off, "[]" is refused as a mask instead of being looked for as text.
  host.useSubstring = false;
  host.masks = "[]";
  EXPECT_THROW(StatisticsRun(host, state, SplitMethod::MasksMany), CommandError);
  EXPECT_FALSE(Exists(ReportPath(host.source, SplitMethod::MasksMany)));
  // The start is logged before the exception and no completion follows; the host must still be
  // left enabled.
  EXPECT_EQ(host.log.size(), 1u);
  EXPECT_TRUE(host.currentlyEnabled);
}

TEST_F(StatisticsRunTest, UnwritableReportIsReportedButThePassCompletes) {
  const std::string folder = ReportPath(host.source, SplitMethod::MasksMany);
  // A folder at that path can't be opened for writing. The failure comes back in the outcome
  // rather than as an exception, and the completion message and both log lines still appear.
  std::filesystem::create_directory(folder);  // a folder where the report should go
  const PassOutcome outcome = StatisticsRun(host, state, SplitMethod::MasksMany);
  EXPECT_TRUE(outcome.failures.reportFailed);
  EXPECT_EQ(host.completions.size(), 1u);
  EXPECT_EQ(host.log.size(), 2u);
  EXPECT_NE(outcome.failures.Describe().find("The report could not be written to " + folder),
            std::string::npos);
}

}  // namespace
}  // namespace quillon
