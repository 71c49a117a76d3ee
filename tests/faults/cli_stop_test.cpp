// quillon-cli stopped by a real signal in the middle of a pass.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/cli_process.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::Exists;
using testing::ProcessResult;
using testing::RunProcess;
using testing::TempDir;

constexpr int64_t kSourceLines = 12'000'000;  // about 200 MB

// Line i; every third one ends in ".com/", the mask that sends it to target 1.
std::string SourceLine(int64_t i) {
  return "record " + std::to_string(i) + (i % 3 == 0 ? " at x.com/a" : " at x.org/a");
}

void WriteSource(const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  std::string block;
  for (int64_t i = 0; i < kSourceLines; ++i) {
    block += SourceLine(i);
    block += "\r\n";
    if (block.size() > (1u << 20)) {
      file << block;
      block.clear();
    }
  }
  file << block;
}

// Many wildcard masks that never match, so that each line costs some time,
// and the one that does.
void WriteSlowMasks(const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  for (int i = 0; i < 200; ++i) file << "*q" << i << "z*x?y*\n";
  file << "*.com/*\n";
}

// Waits, boundedly, for a file to appear: then the pass is under way.
bool AwaitFile(const std::string& path) {
  for (int i = 0; i < 6000; ++i) {
    if (Exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Checks that a target holds, in order, exactly the lines below n that go to it.
void ExpectLinesBelow(const std::string& path, int64_t n, bool comLines) {
  std::ifstream file(path, std::ios::binary);
  std::string line;
  int64_t expected = comLines ? 0 : 1;
  const auto advance = [&] {
    ++expected;
    while ((expected % 3 == 0) != comLines) ++expected;
  };
  while (std::getline(file, line)) {
    ASSERT_LT(expected, n) << path << ": a line past the stop was written";
    ASSERT_EQ(line, SourceLine(expected) + "\r") << path;
    advance();
  }
  EXPECT_GE(expected, n) << path << ": a line read before the stop is missing";
}

class CliStopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    WriteSource(dir_->File("source.txt"));
    WriteSlowMasks(dir_->File("masks.txt"));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
};

TempDir* CliStopTest::dir_ = nullptr;

TEST_F(CliStopTest, SignalStopsThePassWithTheLinesReadWritten) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  const std::string source = dir_->File("source.txt");
  const std::string target0 = source + ".0.txt";
  const std::string target1 = source + ".1.txt";
  for (const auto& c : cases) {
    std::remove(target0.c_str());
    std::remove(target1.c_str());
    const auto sendSignal = [&](pid_t child) {
      if (AwaitFile(target1)) ::kill(child, c.signal);
    };
    const ProcessResult result = RunProcess(QUILLON_CLI_PATH,
                                            {"blackwhite", "--wildcard", "--buffer", "1000",
                                             "--masks", dir_->File("masks.txt"), source},
                                            {}, sendSignal);

    ASSERT_TRUE(result.exited) << result.Describe();
    EXPECT_EQ(result.status, c.status) << result.Describe();
    EXPECT_EQ(result.out, "");
    const std::string prefix = "Stopped: ";
    ASSERT_EQ(result.err.rfind(prefix, 0), 0u) << result.Describe();
    const size_t lineEnd = result.err.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    const std::string first = result.err.substr(0, lineEnd);
    const int64_t n = std::stoll(first.substr(prefix.size()));
    EXPECT_EQ(first, prefix + std::to_string(n) + " records processed");
    EXPECT_GT(n, 0);
    EXPECT_LT(n, kSourceLines) << "the pass ended before the signal came";
    ExpectLinesBelow(target1, n, true);
    ExpectLinesBelow(target0, n, false);
  }
}

// A pass blocked on a source that sends nothing reaches no feedback point;
// a second signal ends the program all the same, at once.
TEST_F(CliStopTest, SecondSignalEndsTheProgramAtOnce) {
  TempDir dir;
  const std::string fifo = dir.File("source.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int writer = -1;
  const auto stopTwice = [&](pid_t child) {
    writer = ::open(fifo.c_str(), O_WRONLY);  // returns once the tool opens the source
    const std::string some = "a.com/\r\nb\r\n";
    if (::write(writer, some.data(), some.size()) < 0) return;
    ::kill(child, SIGINT);
    ::kill(child, SIGTERM);
  };
  const ProcessResult result = RunProcess(QUILLON_CLI_PATH, {"blackwhite", fifo}, {}, stopTwice);
  if (writer >= 0) ::close(writer);
  ASSERT_TRUE(result.exited) << result.Describe();
  // Both signals may wait for delivery together; either one may come first.
  EXPECT_TRUE(result.status == 130 || result.status == 143) << result.Describe();
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace quillon
