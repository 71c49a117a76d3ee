// The command-line tool under limits on memory: the buffers take address space
// in proportion to what they hold, dense matches stay within a bounded amount
// of memory, and memory that runs out ends the pass with a message that says
// what ran out. Each pass runs in a child process, so that the limit and the
// peak memory are its own.

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "faults/cli_in_child.h"
#include "faults/fault_support.h"
#include "support/cli_process.h"
#include "support/run_cli.h"

namespace quillon::faults {
namespace {

using testing::Cli;
using testing::CliResult;

namespace fs = std::filesystem;

// A process limited in address space cannot run under the sanitizers, whose
// shadow memory takes terabytes of it, and its memory is not this program's.
bool UnderSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

// A source of 64 MB in lines of about 100 bytes: each of the 256 targets of a
// random split gets some 250 KB, and all of it fits in one buffer of 1,000,000
// lines.
class MemoryLimitsTest : public ::testing::Test {
 protected:
  static constexpr int kLines = 640000;

  static void SetUpTestSuite() {
    dir_ = new TempDir;
    if (UnderSanitizer()) return;  // every test is skipped
    std::string text;
    text.reserve(size_t{66} << 20);
    for (int i = 0; i < kLines; ++i) {
      std::string line = "https://www.host" + std::to_string(i % 7919) + ".example.com/articles/" +
                         std::to_string(i) + "/a-long-enough-title-for-a-line.html?from=list";
      line.resize(99, '-');
      text += line + "\n";
    }
    sourceBytes_ = static_cast<int64_t>(text.size());
    WriteFile(Source(), text);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (UnderSanitizer()) GTEST_SKIP() << "the sanitizers' own memory swamps the limits";
    outputs_ = std::make_unique<TempDir>();
  }

  static std::string Source() { return dir_->File("source.txt"); }
  // A names file that puts every target into the fresh output folder.
  std::string Names() const {
    std::string names;
    for (int k = 0; k < kAllTargets; ++k) names += outputs_->File(std::to_string(k)) + "\n";
    WriteFile(outputs_->File("names"), names);
    return outputs_->File("names");
  }
  int64_t OutputBytes() const {
    int64_t bytes = 0;
    for (int k = 0; k < kAllTargets; ++k) {
      const fs::path path = outputs_->File(std::to_string(k));
      if (fs::exists(path)) bytes += static_cast<int64_t>(fs::file_size(path));
    }
    return bytes;
  }

  static inline TempDir* dir_ = nullptr;
  static inline int64_t sourceBytes_ = 0;
  std::unique_ptr<TempDir> outputs_;
};

// 257 buffers once took 64 MiB of address space each before they held
// anything: within 1 GiB a random split of 64 MB then failed with a bare
// "std::bad_alloc". Now the same pass completes there, whatever the buffer size.
TEST_F(MemoryLimitsTest, RandomSplitCompletesInOneGibibyteOfAddressSpace) {
  for (const char* buffer : {"10000", "1000000"}) {
    SCOPED_TRACE(buffer);
    const ChildRun run =
        CliInChild({"random", "--buffer", buffer, "--names", Names(), Source()}, int64_t{1} << 30);
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.out, "Job is done :)\n" + std::to_string(kLines) + " records processed\n");
    EXPECT_EQ(OutputBytes(), sourceBytes_ + kLines);  // every line, now with CR LF
    outputs_ = std::make_unique<TempDir>();
  }
}

// Every line to target 0 and none written before the end: the buffer of target
// 0 must hold the whole source, more than the address space left to it.
TEST_F(MemoryLimitsTest, BufferThatCannotGrowEndsThePassWithAMessage) {
  WriteFile(outputs_->File("no-masks"), "");
  // The pass's threads each take a stack besides what is left to the buffer.
  pthread_attr_t attributes;
  size_t stack = 0;
  ASSERT_EQ(::pthread_getattr_default_np(&attributes), 0);
  ::pthread_attr_getstacksize(&attributes, &stack);
  ::pthread_attr_destroy(&attributes);
  const int64_t extra = 4 * static_cast<int64_t>(stack) + (int64_t{24} << 20);
  ASSERT_LT(extra, sourceBytes_) << "the threads' stacks leave no room for the test";

  const ChildRun run = CliInChild({"many", "--masks", outputs_->File("no-masks"), "--buffer",
                                   "1000000", "--names", Names(), Source()},
                                  extra);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.result.err,
            "Not enough memory for the buffer of target 0: Cannot allocate memory\n");
  EXPECT_FALSE(fs::exists(outputs_->File("0")));
}

// 255 masks that all match each of 200,000 lines: once every (line, mask) pair
// of a run was held at once, some 600 MB. Now the matches of a run are
// gathered a piece at a time, and the pass stays within its buffers (255
// targets of 10,001 short lines, about 8 MB) and a few tens of MiB.
TEST_F(MemoryLimitsTest, DenseMatchesStayWithinBoundedMemory) {
  std::string masks;
  for (int i = 0; i < 255; ++i) masks += "a\n";
  WriteFile(outputs_->File("masks"), masks);
  std::string lines;
  for (int i = 0; i < 200000; ++i) lines += "a\n";
  WriteFile(outputs_->File("dense.txt"), lines);
  std::string names;
  for (int k = 0; k < kAllTargets; ++k) names += "/dev/null\n";  // 51 million lines to write
  WriteFile(outputs_->File("null-names"), names);

  // The child starts as a copy of this process, so its peak counts from here.
  const int64_t startKiB = ResidentBytes() >> 10;
  const ChildRun run = CliInChild({"many", "--masks", outputs_->File("masks"), "--names",
                                   outputs_->File("null-names"), outputs_->File("dense.txt")},
                                  std::nullopt);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_LT(run.peakKiB - startKiB, 96 << 10)
      << "peak " << run.peakKiB << " KiB, " << startKiB << " KiB at the start";
}

// A mask or names file of endless bytes once grew until memory ran out with
// a bare "std::bad_alloc" (or the system ended the process); it ends with a
// message that names the file.
TEST(EndlessInputTest, MaskAndNamesFilesOfEndlessBytesEndWithAMessage) {
  if (UnderSanitizer()) GTEST_SKIP() << "the sanitizers' own memory swamps the limits";
  TempDir dir;
  const std::string source = dir.File("source.txt");
  WriteFile(source, "a.com/\n");
  for (const char* option : {"--masks", "--names"}) {
    SCOPED_TRACE(option);
    const ChildRun run =
        CliInChild({"many", "--unicode", option, "/dev/zero", source}, int64_t{256} << 20);
    EXPECT_EQ(run.result.status, 1);
    const std::string what = std::string(option) == "--masks" ? "mask" : "names";
    const std::regex message("Not enough memory to read the " + what +
                             " file \"/dev/zero\": it holds more than \\d+ MiB\\.\n");
    EXPECT_TRUE(std::regex_match(run.result.err, message)) << run.result.err;
    EXPECT_FALSE(fs::exists(source + ".0.txt"));
  }
}

// A line longer than the memory left to the tool ends the pass with the
// long-line message, at the same size whether the line comes from a file or
// through a pipe (where it once took time in the square of its length).
TEST(EndlessInputTest, LongLineEndsAtTheSameSizeFromAFileAndThroughAPipe) {
  if (UnderSanitizer()) GTEST_SKIP() << "the sanitizers' own memory swamps the limits";
  TempDir dir;
  const std::string file = dir.File("zeros.txt");
  { std::ofstream zeros(file, std::ios::binary); }
  fs::resize_file(file, uintmax_t{1} << 30);  // a sparse file: one line of 1 GiB
  const std::string limit = "ulimit -v " + std::to_string((VirtualBytes() >> 10) + (640 << 10));
  const std::string cli = "'" + std::string(QUILLON_CLI_PATH) + "'";
  const std::string prefix = dir.File("out");
  std::vector<std::string> errors;
  for (const std::string& command :
       {limit + "; exec " + cli + " many --prefix '" + prefix + "' '" + file + "'",
        limit + "; cat /dev/zero | " + cli + " many --prefix '" + prefix + "' -"}) {
    const testing::ProcessResult result = testing::RunProcess("/bin/sh", {"-c", command});
    EXPECT_EQ(result.status, 1) << result.Describe();
    errors.push_back(result.err);
  }
  const std::regex message(
      "The source file \"[^\"]*\" holds a line of more than (\\d+) MiB, too long to be held in "
      "memory\\.\n");
  std::smatch fromFile;
  std::smatch fromPipe;
  ASSERT_TRUE(std::regex_match(errors[0], fromFile, message)) << errors[0];
  ASSERT_TRUE(std::regex_match(errors[1], fromPipe, message)) << errors[1];
  EXPECT_EQ(fromFile[1], fromPipe[1]);
  EXPECT_FALSE(fs::exists(prefix + ".0.txt"));
}

}  // namespace
}  // namespace quillon::faults
