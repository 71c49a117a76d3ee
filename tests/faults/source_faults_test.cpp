// The source file changing under a pass, named as its own target, or holding
// one enormous line.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "engine/source/source_reader.h"
#include "faults/fault_support.h"
#include "lineops/errors.h"

namespace quillon::faults {
namespace {

namespace fs = std::filesystem;

class SourceFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    host.source = dir.File("source.txt");
    host.masks = kMasks;
    host.GenerateNames();
  }
  TempDir dir;
  FakeHost host;
};

// Large enough that most of it is read after the first feedback point.
constexpr int kManyLines = 200000;

// Removes the source's name at the first feedback point and checks that the
// pass still reads it to the end and writes every line (on Linux an open file
// stays readable after its name is removed).
void ExpectDeletedSourceReadToTheEnd(FakeHost& host) {
  WriteFile(host.source, SourceText(kManyLines));
  const TargetFiles reference = ReferenceRun(host, SplitMethod::MasksMany);
  host.GenerateNames();
  host.completions.clear();
  host.completionFailures.clear();
  host.onEvents = [](FakeHost& h) {
    if (fs::exists(h.source)) {
      ASSERT_EQ(::unlink(h.source.c_str()), 0);
    }
  };
  ProgramState state;
  const PassOutcome outcome = RunDriver(host, state, SplitMethod::MasksMany);
  EXPECT_FALSE(fs::exists(host.source));
  EXPECT_EQ(outcome.lines, kManyLines);
  ExpectOnlyBadTargetsLost(host, outcome, reference, {});
  for (const auto& [k, bytes] : reference) fs::remove(host.NameOf(k));
}

TEST_F(SourceFaults, SourceDeletedDuringThePassIsReadToTheEnd) {
  for (const int32_t bufferSize : {10000, 7}) {
    SCOPED_TRACE("buffer size " + std::to_string(bufferSize));
    host.bufferSize = bufferSize;
    ExpectDeletedSourceReadToTheEnd(host);
  }
}

// Target 4 gets one line, so its file is first created by the final flush.
// Were the deleted source closed by then, ext4 would hand its inode number to
// the new file at once, and the write would be refused as the source itself.
TEST_F(SourceFaults, TargetFileCreatedAfterTheDeletedSourceIsClosedIsWritten) {
  host.masks = std::string(kMasks) + "/100007 \n";  // only line 7
  ExpectDeletedSourceReadToTheEnd(host);
}

// The lines of bytes as the reading rule cuts them (no byte 26 in these tests).
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// A source cut short while it is read: no crash, no hang; the lines read
// before the cut are routed, and the count shown is what the files hold.
TEST_F(SourceFaults, SourceTruncatedDuringThePassReportsWhatItWrote) {
  const std::string text = SourceText(kManyLines);
  ASSERT_GT(text.size(), 3 * SourceReader::kDefaultBlockSize);
  const std::vector<std::string> all = LinesOf(text);
  const size_t lineEnd = text.find('\n', 2 * SourceReader::kDefaultBlockSize) + 1;
  struct Case {
    const char* what;
    size_t size;  // the size it is cut to at the first feedback point
    bool exact;   // the cut lies beyond what the pass has read by then
  };
  const Case cases[] = {
      {"cut to nothing", 0, false},
      {"cut at a line end", lineEnd, true},
      {"cut in the middle of a line", lineEnd + 5, true},
  };
  host.masks = "";
  host.bufferSize = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(host.source, text);
    fs::remove(host.NameOf(0));
    host.completions.clear();
    host.onEvents = [&c](FakeHost& h) {
      if (fs::file_size(h.source) > c.size) fs::resize_file(h.source, c.size);
    };
    ProgramState state;
    const PassOutcome outcome = RunDriver(host, state, SplitMethod::BlackAndWhite);
    ASSERT_EQ(host.completions.size(), 1u);
    EXPECT_EQ(host.finalCounter, outcome.lines);
    // The completion says that the source became shorter than it was.
    ASSERT_TRUE(outcome.failures.sourceShrink.has_value());
    EXPECT_EQ(outcome.failures.sourceShrink->expectedBytes, static_cast<int64_t>(text.size()));
    EXPECT_LT(outcome.failures.sourceShrink->readBytes, static_cast<int64_t>(text.size()));
    if (c.exact) {
      EXPECT_EQ(outcome.failures.sourceShrink->readBytes, static_cast<int64_t>(c.size));
    }
    EXPECT_TRUE(outcome.failures.targets.empty());

    const std::vector<std::string> written = LinesOf(ReadFile(host.NameOf(0)));
    EXPECT_EQ(static_cast<int64_t>(written.size()), outcome.lines);
    EXPECT_GE(outcome.lines, host.feedbackInterval);
    ASSERT_LE(written.size(), all.size());
    for (size_t i = 0; i < written.size(); ++i) {
      // Only the last line may be cut short, where the source was cut.
      if (i + 1 < written.size()) {
        ASSERT_EQ(written[i], all[i]) << "line " << i;
      } else {
        EXPECT_TRUE(all[i].starts_with(written[i])) << "line " << i;
      }
    }
    if (c.exact) {
      EXPECT_EQ(written, LinesOf(text.substr(0, c.size)));
    }
  }
}

// A target that names the source, by any path, stops the pass before anything
// is read or written.
TEST_F(SourceFaults, SourceNamedAsTargetIsRefusedBeforeAnythingIsWritten) {
  struct Way {
    const char* what;
    // Makes the name (and the source path the pass is given) in dir.
    std::function<std::string()> make;
  };
  const std::string real = dir.File("source.txt");
  const std::vector<Way> ways = {
      {"the same path", [&] { return real; }},
      {"a symbolic link",
       [&] {
         fs::create_symlink(real, dir.File("link.txt"));
         return dir.File("link.txt");
       }},
      {"a hard link",
       [&] {
         fs::create_hard_link(real, dir.File("hard.txt"));
         return dir.File("hard.txt");
       }},
      {"another spelling", [&] { return dir.File("./x/../source.txt"); }},
      {"the source given through a link",
       [&] {
         fs::create_symlink(real, dir.File("via-link.txt"));
         host.source = dir.File("via-link.txt");
         return real;
       }},
  };
  struct MethodTarget {
    SplitMethod method;
    int target;
  };
  const MethodTarget methods[] = {
      {SplitMethod::MasksMany, 3}, {SplitMethod::Random, 200}, {SplitMethod::Prepare, 0}};
  fs::create_directory(dir.File("x"));
  const std::string text = SourceText(50);
  WriteFile(real, text);

  for (const Way& way : ways) {
    for (const MethodTarget& mt : methods) {
      SCOPED_TRACE(std::string(way.what) + ", method " + std::to_string(int(mt.method)));
      std::vector<fs::path> leftovers;
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path() != real && !entry.is_directory()) leftovers.push_back(entry.path());
      }
      for (const fs::path& path : leftovers) fs::remove(path);
      host.source = real;
      host.log.clear();
      host.GenerateNames();
      host.names[mt.target] = way.make();
      const size_t filesBefore = std::distance(fs::directory_iterator(dir.path()), {});

      ProgramState state;
      EXPECT_THROW(RunDriver(host, state, mt.method), CommandError);
      EXPECT_EQ(ReadFile(real), text);
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), filesBefore);
      EXPECT_TRUE(host.log.empty());
      EXPECT_TRUE(host.currentlyEnabled);
      EXPECT_FALSE(state.passRunning);
    }
  }
}

// The resident memory of this process now, in bytes.
int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0;
  int64_t resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// One line of 200 MiB: written whole, with memory a small multiple of it.
TEST_F(SourceFaults, LineOf200MegabytesIsWrittenWhole) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's shadow memory swamps the bound on peak memory";
#endif
  constexpr size_t kLineBytes = size_t{200} << 20;
  constexpr size_t kChunk = size_t{1} << 20;
  // Chunk i of the long line: no line end in it, and no two chunks alike.
  auto chunk = [](size_t i) {
    std::string bytes(kChunk, 'a' + static_cast<char>(i % 26));
    const std::string mark = "<" + std::to_string(i) + ">";
    bytes.replace(0, mark.size(), mark);
    return bytes;
  };
  {
    std::ofstream out(host.source, std::ios::binary);
    for (size_t i = 0; i < kLineBytes / kChunk; ++i) out << chunk(i);
    out << "\r\nshort apple\r\n";
  }
  host.masks = "apple\n";

  // The pass runs in a child process, whose peak memory is its own; it starts
  // with what this process holds now.
  const int64_t residentBefore = ResidentBytes();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ProgramState state;
    const PassOutcome outcome = RunDriver(host, state, SplitMethod::MasksMany);
    ::_exit(outcome.lines == 2 && outcome.failures.empty() ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the pass failed: " << status;

  EXPECT_EQ(ReadFile(host.NameOf(1)), "short apple\r\n");
  ASSERT_EQ(fs::file_size(host.NameOf(0)), kLineBytes + 2);
  std::ifstream in(host.NameOf(0), std::ios::binary);
  std::string got(kChunk, '\0');
  for (size_t i = 0; i < kLineBytes / kChunk; ++i) {
    in.read(got.data(), static_cast<std::streamsize>(kChunk));
    ASSERT_EQ(got, chunk(i)) << "chunk " << i;
  }
  char end[3] = {};
  in.read(end, 3);
  EXPECT_EQ(in.gcount(), 2);
  EXPECT_EQ(std::string(end, 2), "\r\n");

  // The reader holds the line once and its target's buffer once more.
  const int64_t grownBytes = usage.ru_maxrss * int64_t{1024} - residentBefore;
  EXPECT_LT(grownBytes, static_cast<int64_t>(4 * kLineBytes)) << "peak RSS grew by " << grownBytes;
  std::printf("peak RSS grew by %lld MiB for a line of %zu MiB\n",
              static_cast<long long>(grownBytes >> 20), kLineBytes >> 20);
}

}  // namespace
}  // namespace quillon::faults
