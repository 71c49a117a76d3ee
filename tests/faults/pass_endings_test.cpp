// Every way a pass can end is told: a file-size limit, outputs that are FIFOs
// or devices, and a source that another program cuts short while it is read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

#include "cli/cli_host.h"
#include "engine/pass/pass_frame.h"
#include "engine/pass/statistics_run.h"
#include "engine/source/source_reader.h"
#include "faults/fault_support.h"
#include "support/cli_process.h"

namespace quillon::faults {
namespace {

namespace fs = std::filesystem;
using testing::ProcessLimits;
using testing::ProcessResult;
using testing::RunProcess;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Cuts text, whose lines end in CR LF, into blocks of `lines` lines.
std::vector<std::string> BlocksOf(const std::string& text, int lines) {
  std::vector<std::string> blocks;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = begin;
    for (int line = 0; line < lines && end < text.size(); ++line) end = text.find("\r\n", end) + 2;
    blocks.push_back(text.substr(begin, end - begin));
    begin = end;
  }
  return blocks;
}

// The tool in a child process, under a file-size limit. Left to its default
// action, SIGXFSZ would end it in the middle of a block; instead the block is
// taken back, its lines are reported lost, and the tool exits with 3.
TEST(PassEndings, FileSizeLimitLeavesWholeBlocksAndIsReported) {
  TempDir dir;
  FakeHost host;
  host.source = dir.File("source.txt");
  WriteFile(host.source, SourceText(300));
  WriteFile(dir.File("none.txt"), "");
  host.masks = "";
  host.bufferSize = 9;  // blocks of 10 lines, about 200 bytes
  const std::string all = ReferenceRun(host, SplitMethod::BlackAndWhite).at(0);

  {
    SCOPED_TRACE("target file");
    constexpr rlim_t kLimit = 2000;
    // A block stays when it fits whole under the limit; a later, shorter one may.
    std::string expected;
    int64_t lost = 0;
    for (const std::string& block : BlocksOf(all, 10)) {
      if (expected.size() + block.size() <= kLimit) {
        expected += block;
      } else {
        lost += CountLines(block);
      }
    }
    ASSERT_GT(lost, 0);
    const std::string target = dir.File("source.txt.0.txt");
    const ProcessResult result =
        RunProcess(QUILLON_CLI_PATH,
                   {"blackwhite", "--masks", dir.File("none.txt"), "--buffer", "9", host.source},
                   ProcessLimits{kLimit});
    ASSERT_TRUE(result.exited) << result.Describe();
    EXPECT_EQ(result.status, 3) << result.Describe();
    EXPECT_EQ(result.out, "Job is done :)\n300 records processed\n");
    EXPECT_TRUE(Contains(result.err, std::to_string(lost) + " lines could not be written:"))
        << result.err;
    EXPECT_TRUE(Contains(
        result.err, target + ": " + std::to_string(lost) + " lines (" + std::strerror(EFBIG) + ")"))
        << result.err;
    EXPECT_EQ(ReadFile(target), expected);
  }
  {
    SCOPED_TRACE("statistics report");
    const std::string report = ReportPath(host.source, SplitMethod::MasksMany);
    WriteFile(dir.File("masks.txt"), kMasks);
    const ProcessResult result =
        RunProcess(QUILLON_CLI_PATH, {"stata-many", "--masks", dir.File("masks.txt"), host.source},
                   ProcessLimits{100});  // the report is about 250 bytes
    ASSERT_TRUE(result.exited) << result.Describe();
    EXPECT_EQ(result.status, 3) << result.Describe();
    EXPECT_TRUE(Contains(result.err, "The report could not be written to " + report + " (" +
                                         std::strerror(EFBIG) + ")"))
        << result.err;
    EXPECT_EQ(ReadFile(report), "");
  }
}

// A FIFO that nobody reads, named as a target, the report or the log: the
// open fails at once instead of waiting for a reader for ever, and the pass
// goes on and completes. A pass that hangs ends through the hang guard of
// RunProcess and fails here.
TEST(PassEndings, FifoWithoutReaderFailsAtOnce) {
  TempDir dir;
  FakeHost host;
  host.source = dir.File("source.txt");
  WriteFile(host.source, SourceText(300));
  WriteFile(dir.File("masks.txt"), kMasks);
  host.masks = kMasks;
  host.bufferSize = 4;
  const TargetFiles reference = ReferenceRun(host, SplitMethod::MasksMany);
  const std::string noReader = std::strerror(ENXIO);

  struct Case {
    const char* what;
    // Makes the FIFO and returns the program and its arguments.
    std::function<std::vector<std::string>()> make;
    int status;
    std::vector<std::string> errHas;
    std::vector<int> writtenTargets;  // files SOURCE.k.txt that hold what the reference wrote
  };
  const std::string fifoTarget = dir.File("fifo-target");
  const std::string report = ReportPath(host.source, SplitMethod::MasksMany);
  const std::string program = dir.File("bin/quillon-cli");
  const std::vector<Case> cases = {
      {"target",
       [&] {
         EXPECT_EQ(::mkfifo(fifoTarget.c_str(), 0644), 0);
         std::string names;
         for (int k = 0; k <= 3; ++k) {
           names += (k == 1 ? fifoTarget : host.source + "." + std::to_string(k) + ".txt") + "\n";
         }
         WriteFile(dir.File("names.txt"), names);
         return std::vector<std::string>{QUILLON_CLI_PATH, "many",
                                         "--masks",        dir.File("masks.txt"),
                                         "--names",        dir.File("names.txt"),
                                         "--buffer",       "4",
                                         host.source};
       },
       3,
       {fifoTarget + ": " + std::to_string(CountLines(reference.at(1))) + " lines (" + noReader +
        ")"},
       {0, 2, 3}},
      {"statistics report",
       [&] {
         EXPECT_EQ(::mkfifo(report.c_str(), 0644), 0);
         return std::vector<std::string>{QUILLON_CLI_PATH, "stata-many", "--masks",
                                         dir.File("masks.txt"), host.source};
       },
       3,
       {"The report could not be written to " + report + " (" + noReader + ")"},
       {}},
      {"log",
       [&] {
         // The log lies beside the executable, so the tool runs from a copy.
         fs::create_directory(dir.File("bin"));
         fs::copy_file(QUILLON_CLI_PATH, program);
         EXPECT_EQ(::mkfifo((program + ".log").c_str(), 0644), 0);
         return std::vector<std::string>{program,    "many", "--masks", dir.File("masks.txt"),
                                         "--buffer", "4",    "--log",   host.source};
       },
       0,
       // Said once, though neither the start nor the end line could be written.
       {"Cannot write the application log \"" + program + ".log\": " + noReader + "\n"},
       {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int k = 0; k <= 3; ++k) fs::remove(host.source + "." + std::to_string(k) + ".txt");
    std::vector<std::string> args = c.make();
    const std::string run = args.front();
    args.erase(args.begin());

    const ProcessResult result = RunProcess(run, args);
    ASSERT_TRUE(result.exited) << result.Describe();
    EXPECT_EQ(result.status, c.status) << result.Describe();
    EXPECT_EQ(result.out, "Job is done :)\n300 records processed\n");
    if (c.errHas.empty()) {
      EXPECT_EQ(result.err, "");
    }
    if (std::string(c.what) == "log") {
      EXPECT_EQ(result.err, c.errHas.at(0));
    }
    for (const std::string& text : c.errHas) {
      EXPECT_TRUE(Contains(result.err, text)) << "missing " << text << " in\n" << result.err;
    }
    for (const int k : c.writtenTargets) {
      EXPECT_EQ(ReadFile(host.source + "." + std::to_string(k) + ".txt"), reference.at(k))
          << "target " << k;
    }
  }
  // Every FIFO is still there, none was replaced by a file.
  for (const std::string& fifo : {fifoTarget, report, program + ".log"}) {
    EXPECT_TRUE(fs::is_fifo(fifo)) << fifo;
  }
}

// Reads a FIFO on a thread of its own until every writer has closed it. A
// writer of its own keeps the FIFO open between the pass's appends, so that
// the end is seen only after Finish.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) {
    // No writer exists yet, so the read end is opened without waiting for one.
    readEnd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    keepOpen_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ok_ = readEnd_ >= 0 && keepOpen_ >= 0 &&
          ::fcntl(readEnd_, F_SETFL, ::fcntl(readEnd_, F_GETFL) & ~O_NONBLOCK) == 0;
    if (!ok_) return;
    thread_ = std::thread([this] {
      char chunk[65536];
      for (;;) {
        const ssize_t got = ::read(readEnd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        bytes_.append(chunk, static_cast<size_t>(got));
      }
    });
  }
  ~FifoReader() { Finish(); }
  bool ok() const { return ok_; }
  // Everything written to the FIFO.
  std::string Finish() {
    if (keepOpen_ >= 0) ::close(keepOpen_);
    keepOpen_ = -1;
    if (thread_.joinable()) thread_.join();
    if (readEnd_ >= 0) ::close(readEnd_);
    readEnd_ = -1;
    return bytes_;
  }

 private:
  int readEnd_ = -1;
  int keepOpen_ = -1;
  bool ok_ = false;
  std::string bytes_;
  std::thread thread_;
};

// Outputs that accept writes keep working: a FIFO that is read gets every
// line, in blocks larger than the pipe holds (the writes wait for the reader
// rather than fail), /dev/null swallows them, and a missing file is created.
TEST(PassEndings, OutputsThatAcceptWritesAreWritten) {
  TempDir dir;
  FakeHost host;
  host.source = dir.File("source.txt");
  WriteFile(host.source, SourceText(30000));
  host.masks = kMasks;
  const TargetFiles reference = ReferenceRun(host, SplitMethod::MasksMany);
  ASSERT_GT(reference.at(1).size(), size_t{1} << 16) << "the block must be larger than a pipe";

  struct Case {
    const char* what;
    std::string name;                       // of target 1
    std::function<void()> before;           // makes the output
    std::function<std::string()> received;  // what it got, after the pass, if that can be seen
  };
  std::unique_ptr<FifoReader> reader;
  const std::string fifo = dir.File("fifo");
  const std::string missing = dir.File("missing.txt");
  const std::vector<Case> cases = {
      {"FIFO with a reader", fifo,
       [&] {
         ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
         reader = std::make_unique<FifoReader>(fifo);
         ASSERT_TRUE(reader->ok());
       },
       [&] { return reader->Finish(); }},
      {"/dev/null", "/dev/null", [] {}, nullptr},
      {"missing regular file", missing, [] {}, [&] { return ReadFile(missing); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir out;
    host.names.clear();
    for (int k = 0; k < kAllTargets; ++k) host.names.push_back(out.File(std::to_string(k)));
    host.names[1] = c.name;
    c.before();

    ProgramState state;
    const PassOutcome outcome = RunDriver(host, state, SplitMethod::MasksMany);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.Describe();
    if (c.received) {
      const std::string got = c.received();
      EXPECT_TRUE(got == reference.at(1))
          << got.size() << " bytes arrived, " << reference.at(1).size() << " were written";
    }
    for (const auto& [k, bytes] : reference) {
      if (k != 1) {
        EXPECT_EQ(ReadFile(host.NameOf(k)), bytes) << "target " << k;
      }
    }
  }
}

// The reader compares what it read with the size the file had when it was
// opened, once it has read to the end; input ended by byte 26 stops early and
// is not a shrink. Small blocks, so that most of the file is read after the
// first run of lines.
TEST(PassEndings, ReaderTellsWhenTheSourceShrank) {
  constexpr size_t kBlock = 64;
  std::string lines;
  while (lines.size() < 64 * 1024) lines += "line " + std::to_string(lines.size()) + "\r\n";
  std::string stopped = lines;
  stopped[lines.size() / 2] = '\x1A';
  struct Case {
    const char* what;
    std::string bytes;
    std::function<void(const std::string& path)> duringRead;
    bool shrank;
    // What was read, when it is known: a cut to nothing leaves what the reader
    // had read ahead by then, a block or two.
    std::optional<int64_t> readBytes;
  };
  const std::vector<Case> cases = {
      {"cut in the middle of a line", lines,
       [](const std::string& p) { fs::resize_file(p, 30001); }, true, 30001},
      {"cut to nothing", lines, [](const std::string& p) { fs::resize_file(p, 0); }, true,
       std::nullopt},
      {"unchanged", lines, [](const std::string&) {}, false, std::nullopt},
      {"grown", lines,
       [](const std::string& p) {
         std::ofstream(p, std::ios::binary | std::ios::app) << "more\r\n";
       },
       false, std::nullopt},
      {"ended by byte 26", stopped, [](const std::string&) {}, false, std::nullopt},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("source.txt");
    WriteFile(path, c.bytes);
    SourceReader reader(path, kBlock);
    std::vector<std::string_view> chunk;
    int64_t lineBytes = 0;  // without their line ends
    bool first = true;
    while (reader.Next(chunk)) {
      for (const std::string_view line : chunk) lineBytes += static_cast<int64_t>(line.size());
      if (first) c.duringRead(path);
      first = false;
    }
    reader.Close();
    const std::optional<SourceShrink> shrink = reader.Shrink();
    ASSERT_EQ(shrink.has_value(), c.shrank);
    if (!shrink) continue;
    EXPECT_EQ(shrink->path, path);
    EXPECT_EQ(shrink->expectedBytes, static_cast<int64_t>(c.bytes.size()));
    if (c.readBytes) {
      EXPECT_EQ(shrink->readBytes, *c.readBytes);
    } else {
      EXPECT_GT(shrink->readBytes, lineBytes);
      EXPECT_LE(shrink->readBytes, static_cast<int64_t>(4 * kBlock));
    }
  }
}

// A source of several blocks cut to `cut` bytes at the first feedback point.
class ShrinkingSource : public ::testing::Test {
 protected:
  void SetUp() override {
    host.source = dir.File("source.txt");
    host.masks = kMasks;
    host.GenerateNames();
    text = SourceText(200000);
    ASSERT_GT(text.size(), 3 * SourceReader::kDefaultBlockSize);
    // Beyond what the pass has read by the first feedback point.
    cut = text.find('\n', 2 * SourceReader::kDefaultBlockSize) + 1;
    WriteFile(host.source, text);
    host.onEvents = [this](FakeHost& h) {
      if (fs::file_size(h.source) > cut) fs::resize_file(h.source, cut);
    };
  }
  std::string Message() const {
    return "The source file \"" + host.source +
           "\" became shorter during the pass: " + std::to_string(text.size()) +
           " bytes were expected, " + std::to_string(cut) + " were read.";
  }
  TempDir dir;
  FakeHost host;
  std::string text;
  size_t cut = 0;
};

// The statistics pass counts and reports what it read, and its completion says
// that the source became shorter.
TEST_F(ShrinkingSource, StatisticsPassReportsWhatItReadAndTheShrink) {
  ProgramState state;
  const PassOutcome outcome = StatisticsRun(host, state, SplitMethod::MasksSingle);
  ASSERT_EQ(host.completions.size(), 1u);
  EXPECT_EQ(outcome.lines,
            std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(cut), '\n'));
  const std::string report = ReadFile(ReportPath(host.source, SplitMethod::MasksSingle));
  EXPECT_TRUE(Contains(report, "Total records processed: " + std::to_string(outcome.lines)));
  ASSERT_TRUE(outcome.failures.sourceShrink.has_value());
  EXPECT_EQ(host.completionFailures.at(0).Describe(), Message());
}

// The command-line tool prints the shrink on standard error and exits with 3,
// as it does for lost lines.
TEST_F(ShrinkingSource, CommandLineToolExitsWith3AndSaysSo) {
  ProgramState state;
  const PassOutcome outcome = RunDriver(host, state, SplitMethod::MasksMany);
  ASSERT_TRUE(outcome.failures.sourceShrink.has_value());

  cli::Options options;
  std::ostringstream out;
  std::ostringstream err;
  cli::CliHost cliHost(options, "", {}, out, err, false);
  cliHost.ShowCompletion(CompletionText(outcome.lines), outcome.failures);
  EXPECT_EQ(cliHost.exitCode(), 3);
  EXPECT_EQ(out.str(), "Job is done :)\n" + std::to_string(outcome.lines) + " records processed\n");
  EXPECT_EQ(err.str(), Message() + "\n");
}

}  // namespace
}  // namespace quillon::faults
