// quillon-cli stopped by a real signal in the middle of a pass.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "support/cli_process.h"
#include "support/compress.h"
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
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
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

// The count a stopped quillon-cli prints is the one to resume from: the
// resumed pass leaves every line of the source in its target, once, in order.
TEST_F(CliStopTest, ResumeAfterThePrintedCountCompletesTheOutputs) {
  const std::string source = dir_->File("source.txt");
  const std::string masks = dir_->File("com.txt");
  std::ofstream(masks) << ".com/\n";
  const std::string prefix = dir_->File("resumed");
  const std::vector<std::string> pass{"blackwhite", "--buffer", "1000", "--masks",
                                      masks,        "--prefix", prefix};
  std::vector<std::string> args = pass;
  args.push_back(source);
  const ProcessResult stopped = RunProcess(QUILLON_CLI_PATH, args, {}, [&](pid_t child) {
    if (AwaitFile(prefix + ".1.txt")) ::kill(child, SIGINT);
  });
  ASSERT_TRUE(stopped.exited) << stopped.Describe();
  if (stopped.status == 0) GTEST_SKIP() << "the pass ended before the signal came";
  ASSERT_EQ(stopped.status, 130) << stopped.Describe();
  const std::smatch count = [&] {
    std::smatch match;
    std::regex_search(stopped.err, match, std::regex("^Stopped: (\\d+) records processed\n"));
    return match;
  }();
  ASSERT_FALSE(count.empty()) << stopped.Describe();

  args = pass;
  args.insert(args.end(), {"--resume-after", count[1].str(), source});
  const ProcessResult resumed = RunProcess(QUILLON_CLI_PATH, args);
  ASSERT_TRUE(resumed.exited) << resumed.Describe();
  EXPECT_EQ(resumed.status, 0) << resumed.Describe();
  EXPECT_EQ(resumed.out,
            "Job is done :)\n" + std::to_string(kSourceLines) + " records processed\n");
  ExpectLinesBelow(prefix + ".1.txt", kSourceLines, true);
  ExpectLinesBelow(prefix + ".0.txt", kSourceLines, false);
}

// Checks that a target holds whole lines only, in the order of the source,
// each one that goes to it from the first on: what a block cut short would break.
void ExpectWholeLinesInOrder(const std::string& path, bool comLines) {
  const std::string bytes = Exists(path) ? testing::ReadFile(path) : "";
  ASSERT_TRUE(bytes.empty() || bytes.ends_with("\r\n")) << path << " ends in a half line";
  std::ifstream file(path, std::ios::binary);
  std::string line;
  int64_t expected = comLines ? 0 : 1;
  while (std::getline(file, line)) {
    ASSERT_EQ(line, SourceLine(expected) + "\r") << path;
    ++expected;
    while ((expected % 3 == 0) != comLines) ++expected;
  }
}

// Ctrl+C twice in a row while blocks of a million lines are being written:
// the program ends at once, says how many lines it did not write, and no
// target is left with half a block.
TEST_F(CliStopTest, SecondSignalEndsAtOnceWithWholeBlocks) {
  const std::string source = dir_->File("source.txt");
  const std::string target0 = source + ".0.txt";
  const std::string target1 = source + ".1.txt";
  std::remove(target0.c_str());
  std::remove(target1.c_str());
  // Two different signals: two of the same kind may be delivered as one.
  const std::string masks = dir_->File("com-only.txt");
  testing::WriteFile(masks, ".com/\n");
  const auto stopTwice = [&](pid_t child) {
    if (!AwaitFile(target1)) return;
    ::kill(child, SIGINT);
    ::kill(child, SIGTERM);
  };
  const ProcessResult result =
      RunProcess(QUILLON_CLI_PATH, {"blackwhite", "--buffer", "1000000", "--masks", masks, source},
                 {}, stopTwice);

  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.status, 4) << result.Describe();
  EXPECT_EQ(result.out, "");
  // A slow disk may have made the stop say what it waits for first.
  std::string err = result.err;
  if (err.starts_with("Stopping: writing ")) err = err.substr(err.find('\n') + 1);
  const std::string prefix = "Stopped at once: ";
  const std::string suffix = " lines read were not written\n";
  ASSERT_TRUE(err.starts_with(prefix) && err.ends_with(suffix)) << result.Describe();
  const std::string count = err.substr(prefix.size(), err.size() - prefix.size() - suffix.size());
  EXPECT_FALSE(count.empty());
  EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << result.Describe();
  ExpectWholeLinesInOrder(target1, true);
  ExpectWholeLinesInOrder(target0, false);
}

// Runs the tool on `command` through the shell, whose `exec` keeps its
// process id, so that signals reach the tool itself.
ProcessResult ShellTool(const std::string& command,
                        const std::function<void(pid_t)>& whileRunning) {
  return RunProcess("/bin/sh", {"-c", "exec " + command}, {}, whileRunning);
}

// Bytes not yet read from the pipe or FIFO open on fd.
int BytesInPipe(int fd) {
  int bytes = 0;
  return ::ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// A producer that sends a few lines and then nothing for a long time (tail -f,
// a stalled download): the stop does not wait for more input.
TEST_F(CliStopTest, StopDuringAWaitForInputComesAtOnce) {
  TempDir dir;
  const std::string fifo = dir.File("source.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string prefix = dir.File("out");
  const std::string lines = "a.com/\r\nb\r\n";
  int writer = -1;
  const auto stopWhileWaiting = [&](pid_t child) {
    writer = ::open(fifo.c_str(), O_WRONLY);  // returns once the shell opens it
    if (::write(writer, lines.data(), lines.size()) < 0) return;
    // Once the tool has taken the lines, it waits for more.
    for (int i = 0; i < 6000 && BytesInPipe(writer) > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGINT);
  };
  const ProcessResult result = ShellTool(
      "'" + std::string(QUILLON_CLI_PATH) + "' blackwhite --prefix '" + prefix + "' - < " + fifo,
      stopWhileWaiting);
  if (writer >= 0) ::close(writer);

  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.status, 130) << result.Describe();
  // The lines read may or may not have reached the pass before the signal;
  // either way the targets hold what was counted.
  if (result.err == "Stopped: 2 records processed\n") {
    EXPECT_EQ(testing::ReadFile(prefix + ".1.txt"), "a.com/\r\n");
    EXPECT_EQ(testing::ReadFile(prefix + ".0.txt"), "b\r\n");
  } else {
    EXPECT_EQ(result.err, "Stopped: 0 records processed\n");
    EXPECT_FALSE(Exists(prefix + ".0.txt"));
  }
}

// Compressed text followed by bytes that never end (a download gone wrong):
// the lines come through before those bytes are counted, and Ctrl+C during
// the count stops the pass with every line of the text written.
TEST_F(CliStopTest, StopWhileBytesAfterTheCompressedDataAreCounted) {
  TempDir dir;
  const std::string fifo = dir.File("source.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string prefix = dir.File("out");
  int writer = -1;
  const auto stopDuringTheCount = [&](pid_t child) {
    writer = ::open(fifo.c_str(), O_WRONLY);
    const std::string data = testing::Compress(testing::Format::Gzip, "a.com/\r\nb\r\n");
    if (::write(writer, data.data(), data.size()) < 0) return;
    const std::string junk(size_t{1} << 20, 'x');
    // Each write returns once the tool has taken nearly all before it.
    for (int i = 0; i < 16; ++i) {
      if (::write(writer, junk.data(), junk.size()) < 0) return;
    }
    ::kill(child, SIGINT);
  };
  const ProcessResult result = ShellTool(
      "'" + std::string(QUILLON_CLI_PATH) + "' blackwhite --prefix '" + prefix + "' - < " + fifo,
      stopDuringTheCount);
  if (writer >= 0) ::close(writer);

  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.status, 130) << result.Describe();
  EXPECT_EQ(result.err, "Stopped: 2 records processed\n");
  EXPECT_EQ(testing::ReadFile(prefix + ".1.txt"), "a.com/\r\n");
  EXPECT_EQ(testing::ReadFile(prefix + ".0.txt"), "b\r\n");
}

// A line of endless zero bytes through a pipe: it is read at the pace of a
// file, and Ctrl+C stops it while the line is still growing.
TEST_F(CliStopTest, StopDuringALongLineThroughAPipe) {
  TempDir dir;
  const std::string fifo = dir.File("zeros.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string prefix = dir.File("out");
  int writer = -1;
  const auto stopInTheLine = [&](pid_t child) {
    writer = ::open(fifo.c_str(), O_WRONLY);
    const std::string zeros(size_t{1} << 20, '\0');
    // Each write returns once the tool has taken nearly all before it.
    for (int i = 0; i < 64; ++i) {
      if (::write(writer, zeros.data(), zeros.size()) < 0) return;
    }
    ::kill(child, SIGINT);
  };
  const ProcessResult result = ShellTool(
      "'" + std::string(QUILLON_CLI_PATH) + "' many --prefix '" + prefix + "' - < " + fifo,
      stopInTheLine);
  if (writer >= 0) ::close(writer);

  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.status, 130) << result.Describe();
  EXPECT_EQ(result.err, "Stopped: 0 records processed\n");
  EXPECT_FALSE(Exists(prefix + ".0.txt"));
}

// A mask file that is a FIFO nobody writes to: Ctrl+C ends the wait.
TEST_F(CliStopTest, StopWhileAMaskFileWaitsForItsWriter) {
  TempDir dir;
  const std::string fifo = dir.File("masks.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string source = dir.File("source.txt");
  testing::WriteFile(source, "a.com/\n");
  const auto stopWhileWaiting = [&](pid_t child) {
    // Once the tool holds the FIFO open, it waits for a writer.
    const std::string fds = "/proc/" + std::to_string(child) + "/fd";
    for (int i = 0; i < 6000; ++i) {
      bool open = false;
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) == fifo) open = true;
      }
      if (open) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGINT);
  };
  const ProcessResult result =
      RunProcess(QUILLON_CLI_PATH, {"many", "--masks", fifo, source}, {}, stopWhileWaiting);

  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.status, 130) << result.Describe();
  EXPECT_EQ(result.err, "Stopped: 0 records processed\n");
  EXPECT_FALSE(Exists(source + ".0.txt"));
}

// Whether the process has ended (and waits to be collected).
bool Ended(pid_t child) {
  std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const size_t state = text.rfind(')');
  return state == std::string::npos || text.substr(state + 2, 1) == "Z";
}

// A stop that must wait for a slow target says what it is writing; the target
// then gets whole blocks, the lines up to the stop.
TEST_F(CliStopTest, SlowStopSaysWhatItWrites) {
  TempDir dir;
  const std::string fifo = dir.File("slow.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Open before the tool runs, so that its writes find a reader; read only
  // once the tool has said that it waits.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string names = dir.File("names.txt");
  testing::WriteFile(names, dir.File("0.txt") + "\n" + fifo + "\n");
  const std::string errors = dir.File("errors.txt");
  std::string received;
  const auto stopAndThenRead = [&](pid_t child) {
    // Once the FIFO is full (to within a page) the writer waits for this
    // reader, and the pass for the writer, well before the source's end.
    const int full = ::fcntl(reader, F_GETPIPE_SZ) - 4096;
    for (int i = 0; i < 6000 && BytesInPipe(reader) < full; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGINT);
    for (int i = 0; i < 6000 && !Ended(child); ++i) {
      if (testing::ReadFile(errors).starts_with("Stopping: writing ")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    struct pollfd data = {reader, POLLIN, 0};
    char chunk[1 << 16];
    for (;;) {
      const ssize_t got = ::read(reader, chunk, sizeof chunk);
      if (got > 0) {
        received.append(chunk, static_cast<size_t>(got));
      } else if (Ended(child)) {
        break;
      } else {
        ::poll(&data, 1, 10);
      }
    }
  };
  const std::string source = dir_->File("source.txt");
  const ProcessResult result =
      ShellTool("'" + std::string(QUILLON_CLI_PATH) + "' blackwhite --buffer 1000 --names '" +
                    names + "' '" + source + "' 2> '" + errors + "'",
                stopAndThenRead);
  ::close(reader);

  ASSERT_TRUE(result.exited) << result.Describe();
  EXPECT_EQ(result.status, 130) << result.Describe();
  const std::string err = testing::ReadFile(errors);
  const std::regex expected(
      "Stopping: writing \\d+ MB \\.\\.\\.\nStopped: (\\d+) records processed\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(err, match, expected)) << err;
  // Every line of the source goes to target 1 (the default masks).
  const int64_t n = std::stoll(match[1]);
  EXPECT_LT(n, kSourceLines);
  std::string lines;
  for (int64_t i = 0; i < n; ++i) lines += SourceLine(i) + "\r\n";
  EXPECT_TRUE(received == lines) << received.size() << " bytes of " << lines.size();
}

}  // namespace
}  // namespace quillon
