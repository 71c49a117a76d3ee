// Targets, reports and logs that cannot be written. The tests run as root in
// CI, where file modes stop nothing, so every fault here stops root too.

#include <limits.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <optional>

#include "engine/pass/statistics_run.h"
#include "faults/fault_support.h"
#include "program/app_log.h"

namespace quillon::faults {
namespace {

struct UnwritableName {
  const char* what;
  // Makes the fault inside dir and returns the target name that meets it.
  std::function<std::string(const TempDir& dir)> make;
  // Checks that the fault is as it was: nothing was created or changed there.
  std::function<void(const TempDir& dir)> unchanged;
};

const std::vector<UnwritableName>& UnwritableNames() {
  namespace fs = std::filesystem;
  static const std::vector<UnwritableName> names = {
      {"missing folder", [](const TempDir& d) { return d.File("no-folder/out.txt"); },
       [](const TempDir& d) { EXPECT_FALSE(fs::exists(d.File("no-folder"))); }},
      {"folder in the way",
       [](const TempDir& d) {
         fs::create_directory(d.File("a-folder"));
         return d.File("a-folder");
       },
       [](const TempDir& d) { EXPECT_TRUE(fs::is_empty(d.File("a-folder"))); }},
      {"path under a regular file",
       [](const TempDir& d) {
         WriteFile(d.File("plain.txt"), "keep");
         return d.File("plain.txt/out.txt");
       },
       [](const TempDir& d) { EXPECT_EQ(ReadFile(d.File("plain.txt")), "keep"); }},
      {"full device", [](const TempDir&) { return std::string("/dev/full"); },
       [](const TempDir&) {}},
      {"name longer than NAME_MAX",
       [](const TempDir& d) { return d.File(std::string(NAME_MAX + 1, 'n')); },
       [](const TempDir&) {}},
      // An empty name is refused before the pass (input_extremes_test.cpp).
  };
  return names;
}

// Each method with a target that it writes to.
struct MethodTarget {
  SplitMethod method;
  int target;
};
constexpr MethodTarget kMethodTargets[] = {
    {SplitMethod::MasksMany, 2}, {SplitMethod::MasksSingle, 1}, {SplitMethod::BlackAndWhite, 0},
    {SplitMethod::Random, 9},    {SplitMethod::Prepare, 1},     {SplitMethod::Md5, 1},
};

// Enough lines for every target of the random split to get some.
constexpr int kSourceLines = 3000;

class UnwritableOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    host.source = dir.File("source.txt");
    WriteFile(host.source, SourceText(kSourceLines));
    host.masks = kMasks;
    host.bufferSize = 4;            // many blocks, so that many writes fail
    host.prepareSetting = "/2010";  // half the lines to target 1, half to 0
    host.GenerateNames();
  }
  TempDir dir;
  FakeHost host;
};

TEST_F(UnwritableOutputs, TargetLosesOnlyItsOwnLinesAndSaysSo) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  for (const MethodTarget& mt : kMethodTargets) {
    const TargetFiles reference = ReferenceRun(host, mt.method);
    ASSERT_TRUE(reference.contains(mt.target)) << "method " << int(mt.method);
    for (const UnwritableName& bad : UnwritableNames()) {
      SCOPED_TRACE(std::string(bad.what) + ", method " + std::to_string(int(mt.method)));
      TempDir out;
      host.names.clear();
      for (int k = 0; k < kAllTargets; ++k) host.names.push_back(out.File(std::to_string(k)));
      host.names[mt.target] = bad.make(out);
      host.completions.clear();
      host.completionFailures.clear();

      ProgramState state;
      const PassOutcome outcome = RunDriver(host, state, mt.method);
      EXPECT_EQ(outcome.lines, kSourceLines);
      ExpectOnlyBadTargetsLost(host, outcome, reference, {mt.target});
      bad.unchanged(out);
    }
  }
}

// A device that fills up in the middle of a block: the part of the block that
// got in is taken back, so the file holds whole blocks only, and each block
// that did not fit is reported lost. RLIMIT_FSIZE stands in for a full disk
// (it stops root too); a later, smaller block may still fit.
TEST_F(UnwritableOutputs, DeviceFullInTheMiddleOfABlockLeavesOnlyWholeBlocks) {
  constexpr int64_t kLimit = 1000;
  host.masks = "";
  host.bufferSize = 9;  // blocks of 10 lines, about 180 bytes
  const TargetFiles reference = ReferenceRun(host, SplitMethod::BlackAndWhite);

  // The blocks of the reference file, and which of them fit under the limit.
  std::string expected;
  int64_t lostLines = 0;
  const std::string& all = reference.at(0);
  for (size_t begin = 0; begin < all.size();) {
    size_t end = begin;
    for (int line = 0; line < 10 && end < all.size(); ++line) end = all.find("\r\n", end) + 2;
    const std::string block = all.substr(begin, end - begin);
    if (static_cast<int64_t>(expected.size() + block.size()) <= kLimit) {
      expected += block;
    } else {
      lostLines += CountLines(block);
    }
    begin = end;
  }
  ASSERT_GT(lostLines, 0);

  std::optional<PassOutcome> limitedRun;
  {
    const FileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.ok());
    ProgramState state;
    limitedRun = RunDriver(host, state, SplitMethod::BlackAndWhite);
  }
  const PassOutcome& outcome = *limitedRun;

  EXPECT_EQ(outcome.lines, kSourceLines);
  EXPECT_EQ(ReadFile(host.NameOf(0)), expected);
  ASSERT_EQ(outcome.failures.targets.size(), 1u);
  EXPECT_EQ(outcome.failures.targets[0].index, 0);
  EXPECT_EQ(outcome.failures.LostLines(), lostLines);
  EXPECT_FALSE(outcome.failures.targets[0].reason.empty());
}

TEST_F(UnwritableOutputs, UnwritableReportIsReportedAndThePassCompletes) {
  struct Case {
    const char* what;
    std::string source;   // the report's name is made from it
    bool folderInTheWay;  // a folder where the report file should go
  };
  const std::vector<Case> cases = {
      {"folder in the way", dir.File("source.txt"), true},
      // The source's name fits, the report's name (18 bytes longer) does not.
      {"name longer than NAME_MAX", dir.File(std::string(NAME_MAX - 10, 's')), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.source = c.source;
    WriteFile(host.source, SourceText(50));
    const std::string report = ReportPath(host.source, SplitMethod::MasksMany);
    if (c.folderInTheWay) std::filesystem::create_directory(report);
    host.completions.clear();
    host.log.clear();

    ProgramState state;
    const PassOutcome outcome = StatisticsRun(host, state, SplitMethod::MasksMany);
    EXPECT_EQ(outcome.lines, 50);
    EXPECT_EQ(host.completions.size(), 1u);
    EXPECT_EQ(host.log.size(), 2u);  // start and completion
    EXPECT_TRUE(outcome.failures.reportFailed);
    EXPECT_EQ(outcome.failures.reportPath, report);
    EXPECT_FALSE(outcome.failures.reportReason.empty());
    EXPECT_NE(outcome.failures.Describe().find("The report could not be written to " + report),
              std::string::npos);
    std::error_code error;
    EXPECT_EQ(std::filesystem::is_directory(report, error), c.folderInTheWay);
  }
}

// The log goes through the real AppLog to a file that cannot be written.
class AppLogHost : public FakeHost {
 public:
  explicit AppLogHost(std::string path) : appLog(std::move(path)) {}
  void LogMessage(const std::string& text) override {
    FakeHost::LogMessage(text);
    appLog.LogMessage(true, text);
  }
  AppLog appLog;
};

TEST_F(UnwritableOutputs, UnwritableLogLosesOnlyItsLines) {
  const TargetFiles reference = ReferenceRun(host, SplitMethod::MasksMany);
  for (const std::string& logPath :
       {dir.File("no-folder/quillon.log"), std::string("/dev/full"), dir.path().string()}) {
    SCOPED_TRACE(logPath);
    TempDir out;
    AppLogHost logged(logPath);
    logged.source = host.source;
    logged.masks = host.masks;
    logged.bufferSize = host.bufferSize;
    for (int k = 0; k < kAllTargets; ++k) logged.names.push_back(out.File(std::to_string(k)));

    ProgramState state;
    const PassOutcome outcome = RunDriver(logged, state, SplitMethod::MasksMany);
    EXPECT_EQ(logged.log.size(), 2u);
    ExpectOnlyBadTargetsLost(logged, outcome, reference, {});
    const PassOutcome counted = StatisticsRun(logged, state, SplitMethod::MasksSingle);
    EXPECT_EQ(counted.lines, kSourceLines);
    EXPECT_TRUE(counted.failures.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("no-folder")));
}

}  // namespace
}  // namespace quillon::faults
