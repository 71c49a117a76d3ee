// A stop asked for during a pass: every command ends at the feedback point
// with targets equal to those of a whole pass over the lines read so far.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/command_table.h"
#include "engine/pass/statistics_run.h"
#include "engine/run_command.h"
#include "engine/run_driver.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::Exists;
using testing::FakeHost;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr int kLines = 6000;
constexpr int64_t kStopAt = 2300;  // a feedback point, between two buffer writes

// Lines that every command routes somewhere: some match the masks, some fit
// the prepare rule, lengths vary.
std::string SourceLines(int count) {
  static const char* const kEndings[] = {".com/", ".net/", ".org/", ".io/"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "http://site" + std::to_string(i * 7919 % 1000) + kEndings[i % 4] + "a/b/c/" +
            std::string(static_cast<size_t>(i % 13), 'x') + "\r\n";
  }
  return text;
}

struct PassFiles {
  std::string targets;  // every target file's content, in target order
  std::string report;
};

class PassStopTest : public ::testing::TestWithParam<const Command*> {
 protected:
  // One pass of the command over `lines` lines in a folder of its own; stops
  // at `stopAt` when it is set.
  PassOutcome Run(const TempDir& dir, int lines, std::optional<int64_t> stopAt, FakeHost& host) {
    host.source = dir.File("source.txt");
    WriteFile(host.source, SourceLines(lines));
    host.GenerateNames();
    host.masks = ".com/\r\n.net/\r\n.org/\r\n";
    host.bufferSize = 500;
    host.feedbackInterval = 100;
    if (stopAt) {
      host.stopPassWhen = [at = *stopAt](const FakeHost& h) {
        return !h.counters.empty() && h.counters.back() >= at;
      };
    }
    ProgramState state;
    return RunCommand(host, state, *GetParam(), {.hashHalfLength = 4});
  }

  static PassFiles Files(const FakeHost& host) {
    PassFiles files;
    for (int k = 0; k < kAllTargets; ++k) {
      const std::string name = host.NameOf(k);
      if (Exists(name)) files.targets += std::to_string(k) + ":" + ReadFile(name);
    }
    const std::string report = ReportPath(host.source, GetParam()->method);
    if (Exists(report)) files.report = ReadFile(report);
    return files;
  }
};

TEST_P(PassStopTest, StoppedPassEqualsAWholePassOverTheLinesRead) {
  TempDir stoppedDir;
  FakeHost stopped;
  const PassOutcome outcome = Run(stoppedDir, kLines, kStopAt, stopped);

  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.lines, kStopAt);
  EXPECT_EQ(stopped.counters.back(), kStopAt);  // no feedback point after the stop
  EXPECT_EQ(stopped.finalCounter, kStopAt);
  ASSERT_EQ(stopped.completions.size(), 1u);
  EXPECT_EQ(stopped.completions[0], "Job stopped\r\n2300 records processed");
  ASSERT_EQ(stopped.log.size(), 2u);
  EXPECT_EQ(stopped.log[1],
            "Stopped processing: " + stopped.source + " [total records processed=2300]");
  EXPECT_EQ(stopped.inputsEnabled.back(), true);
  EXPECT_TRUE(stopped.inputsDisabledAtCompletion);

  TempDir wholeDir;
  FakeHost whole;
  Run(wholeDir, static_cast<int>(kStopAt), std::nullopt, whole);
  const PassFiles stoppedFiles = Files(stopped);
  const PassFiles wholeFiles = Files(whole);
  EXPECT_EQ(stoppedFiles.targets, wholeFiles.targets);
  if (GetParam()->kind == PassKind::Statistics) {
    EXPECT_FALSE(wholeFiles.report.empty());
    EXPECT_TRUE(stoppedFiles.report.empty()) << "a stopped statistics pass appends no report";
  } else {
    EXPECT_FALSE(stoppedFiles.targets.empty());
  }
}

TEST_P(PassStopTest, PassThatIsNotStoppedEndsAsUsual) {
  TempDir dir;
  FakeHost host;
  const PassOutcome outcome = Run(dir, 700, std::nullopt, host);
  EXPECT_FALSE(outcome.stopped);
  ASSERT_EQ(host.completions.size(), 1u);
  EXPECT_EQ(host.completions[0], "Job is done :)\r\n700 records processed");
  EXPECT_EQ(host.log.back().rfind("Complete processing: ", 0), 0u);
}

std::string CommandName(const ::testing::TestParamInfo<const Command*>& info) {
  std::string name(info.param->cliName);
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

std::vector<const Command*> AllCommands() {
  std::vector<const Command*> all;
  for (const Command& command : Commands()) all.push_back(&command);
  return all;
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, PassStopTest, ::testing::ValuesIn(AllCommands()),
                         CommandName);

// A source that sends a few lines and then nothing for now (a FIFO whose
// writer waits): a stop asked for meanwhile ends the pass without waiting for
// more, whether it comes as a request (a signal) or from the window's events
// (Esc), which run while the wait lasts.
TEST(PassWaitTest, StopWhileTheSourceSendsNothingEndsThePass) {
  const struct {
    const char* name;
    std::function<bool(const FakeHost&)> stopWhen;
  } cases[] = {
      {"stop request", [](const FakeHost&) { return true; }},
      {"Esc among the window's events", [](const FakeHost& h) { return h.eventRuns > 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FakeHost host;
    host.source = dir.File("source.fifo");
    ASSERT_EQ(::mkfifo(host.source.c_str(), 0600), 0);
    host.GenerateNames();
    host.masks = ".com/\r\n";
    host.stopPassWhen = c.stopWhen;
    std::mutex mutex;
    std::condition_variable ended;
    bool passEnded = false;
    // The writer keeps the FIFO open until the pass has ended, or for a
    // minute at most, so that a pass that does not stop fails rather than hangs.
    std::thread writer([&] {
      const int fd = ::open(host.source.c_str(), O_WRONLY | O_CLOEXEC);
      const std::string lines = "a.com/\r\nb\r\n";
      static_cast<void>(!::write(fd, lines.data(), lines.size()));
      std::unique_lock lock(mutex);
      ended.wait_for(lock, std::chrono::minutes(1), [&] { return passEnded; });
      ::close(fd);
    });
    ProgramState state;
    const PassOutcome outcome = RunDriver(host, state, SplitMethod::BlackAndWhite);
    {
      std::lock_guard lock(mutex);
      passEnded = true;
    }
    ended.notify_all();
    writer.join();

    EXPECT_TRUE(outcome.stopped);
    ASSERT_EQ(host.completions.size(), 1u);
    // None, one or both lines may have reached the pass before the stop (the
    // reader may take them in two chunks and the stop may come between them);
    // the targets hold exactly the lines counted.
    ASSERT_GE(outcome.lines, 0);
    ASSERT_LE(outcome.lines, 2);
    EXPECT_EQ(host.completions[0],
              "Job stopped\r\n" + std::to_string(outcome.lines) + " records processed");
    if (outcome.lines >= 1) {
      EXPECT_EQ(ReadFile(host.NameOf(1)), "a.com/\r\n");
    } else {
      EXPECT_FALSE(Exists(host.NameOf(1)));
    }
    if (outcome.lines == 2) {
      EXPECT_EQ(ReadFile(host.NameOf(0)), "b\r\n");
    } else {
      EXPECT_FALSE(Exists(host.NameOf(0)));
    }
  }
}

// The progress a pass hands on: at each feedback point, the offset just past
// the last line handed to the sink, also across the reader's blocks.
TEST(PassProgressTest, BytesReadEndAtTheLastLineOfEachFeedbackPoint) {
  TempDir dir;
  FakeHost host;
  host.source = dir.File("source.txt");
  const std::string text = SourceLines(120000);  // a few of the reader's blocks
  WriteFile(host.source, text);
  host.GenerateNames();
  host.feedbackInterval = 10000;
  ProgramState state;
  RunCommand(host, state, *FindCommand(SplitMethod::BlackAndWhite, PassKind::Split), {});

  ASSERT_EQ(host.progress.size(), 12u);
  size_t offset = 0;
  int64_t line = 0;
  for (const PassProgress& p : host.progress) {
    while (line < p.lines) {
      offset = text.find("\r\n", offset) + 2;
      ++line;
    }
    EXPECT_EQ(p.bytesRead, static_cast<int64_t>(offset) - 2) << "at line " << p.lines;
    EXPECT_EQ(p.sourceSize, static_cast<int64_t>(text.size()));
  }
}

TEST(PassProgressTest, EstimateTakesTheShareFromBytesAndTheTimeLeftFromTheRateSoFar) {
  const auto start = std::chrono::system_clock::time_point{} + std::chrono::hours(1000);
  struct Case {
    int64_t read, size, elapsedMs;
    std::optional<int> percent;
    std::optional<int64_t> secondsLeft;
  };
  const Case cases[] = {
      {250, 1000, 10000, 25, 30},                  // a quarter in 10 s: 30 s to go
      {999, 1000, 5000, 99, 0},                    // cut down, never rounded up to 100
      {0, 1000, 5000, 0, std::nullopt},            // no rate yet
      {500, 1000, 0, 50, std::nullopt},            // no time yet
      {0, 0, 100, 100, std::nullopt},              // an empty file is all read
      {10, -1, 1000, std::nullopt, std::nullopt},  // a pipe has no size
  };
  for (const Case& c : cases) {
    const ProgressEstimate e = EstimateProgress({1, c.read, c.size, start},
                                                start + std::chrono::milliseconds(c.elapsedMs));
    EXPECT_EQ(e.percent, c.percent) << c.read << "/" << c.size;
    EXPECT_EQ(e.secondsLeft, c.secondsLeft) << c.read << "/" << c.size;
  }
  EXPECT_EQ(TimeLeftText(42), "42s");
  EXPECT_EQ(TimeLeftText(187), "3m 07s");
  EXPECT_EQ(TimeLeftText(7500), "2h 05m");
}

}  // namespace
}  // namespace quillon
