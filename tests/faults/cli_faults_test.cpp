// The command-line tool end to end on faults: the exit status and the message
// on standard error tell the user what to do, and standard output claims
// completion only when the pass completed.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cli/cli_main.h"
#include "faults/fault_support.h"
#include "report/statistics_run.h"
#include "support/run_cli.h"

namespace quillon::faults {
namespace {

using testing::Cli;
using testing::CliResult;

namespace fs = std::filesystem;

TEST(CliFaults, ExitStatusAndMessageSayWhatWentWrong) {
  TempDir dir;
  const std::string source = dir.File("source.txt");
  const std::string text = SourceText(300);
  WriteFile(source, text);
  WriteFile(dir.File("masks.txt"), kMasks);
  fs::create_symlink(source, dir.File("link.txt"));
  fs::create_directory(ReportPath(source, SplitMethod::MasksMany));

  const std::string missing = dir.File("no-folder/1.txt");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string names;  // the --names file, one name per line
    int status;
    std::vector<std::string> errHas;  // texts standard error must hold
  };
  const std::vector<Case> cases = {
      {"unwritable targets",
       {"many", "--buffer", "4"},
       dir.File("0.txt") + "\n" + missing + "\n/dev/full\n" + dir.File("3.txt") + "\n",
       3,
       {"lines could not be written:", missing + ": ", "/dev/full: ", "No space left on device"}},
      {"names list too short",
       {"random"},
       dir.File("0.txt") + "\n\n",
       3,
       {"target 1 (no file name in the list)", "target 255 (no file name in the list)"}},
      {"unwritable report",
       {"stata-many"},
       "",
       3,
       {"The report could not be written to " + ReportPath(source, SplitMethod::MasksMany)}},
      {"source named as a target through a link",
       {"blackwhite"},
       dir.File("0.txt") + "\n" + dir.File("link.txt") + "\n",
       1,
       {"is the source file itself"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--masks", dir.File("masks.txt")});
    if (!c.names.empty()) {
      WriteFile(dir.File("names.txt"), c.names);
      args.insert(args.end(), {"--names", dir.File("names.txt")});
    }
    args.push_back(source);

    const CliResult result = Cli(args);
    EXPECT_EQ(result.status, c.status) << result.err;
    for (const std::string& expected : c.errHas) {
      EXPECT_NE(result.err.find(expected), std::string::npos) << "missing " << expected << " in\n"
                                                              << result.err;
    }
    // Completion is claimed exactly when the pass completed.
    EXPECT_EQ(result.out, c.status == 1 ? "" : "Job is done :)\n300 records processed\n");
    EXPECT_EQ(ReadFile(source), text);
    for (int k = 0; k < 4; ++k) fs::remove(dir.File(std::to_string(k) + ".txt"));
  }
}

// The address space of this process now, in bytes.
int64_t VirtualBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0;
  statm >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}

// Runs the tool in a child process that may use `extraBytes` more address
// space than this one, so that running out of memory is an error and not the
// end of the machine.
CliResult CliWithMemoryLimit(const std::vector<std::string>& args, int64_t extraBytes) {
  int channel[2];
  if (::pipe(channel) != 0) return {-1, "", "no pipe"};
  const int64_t limit = VirtualBytes() + extraBytes;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const struct rlimit memory = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_AS, &memory);
    const CliResult result = Cli(args);
    const std::string report = std::to_string(result.status) + "\n" +
                               std::to_string(result.out.size()) + "\n" + result.out + result.err;
    static_cast<void>(!::write(channel[1], report.data(), report.size()));
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string report;
  char chunk[4096];
  for (ssize_t got; (got = ::read(channel[0], chunk, sizeof chunk)) > 0;) report.append(chunk, got);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || report.empty())
    return {-1, "", "the child died: " + std::to_string(status)};
  std::istringstream in(report);
  CliResult result{};
  size_t outSize = 0;
  in >> result.status >> outSize;
  in.get();
  result.out.resize(outSize);
  in.read(result.out.data(), static_cast<std::streamsize>(outSize));
  result.err.assign(std::istreambuf_iterator<char>(in), {});
  return result;
}

// `many` on a source that is one line longer than the memory the process may
// take (a file of zero bytes, as a preallocated disk image is).
class LineLongerThanMemory : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
#endif
    source_ = dir_.File("zeros.img");
    WriteFile(source_, "");
    fs::resize_file(source_, int64_t{1} << 30);  // sparse: takes no disk space
    result_ = CliWithMemoryLimit({"many", source_}, int64_t{320} << 20);
  }
  TempDir dir_;
  std::string source_;
  CliResult result_;
};

// Such a line fails the pass as a whole, and nothing is written or claimed.
TEST_F(LineLongerThanMemory, FailsThePass) {
  EXPECT_EQ(result_.status, 1) << result_.err;
  EXPECT_EQ(result_.out, "");
  EXPECT_NE(result_.err, "");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), {}), 1);
}

// The message says that the source holds a line too long to be held in
// memory, and which file, rather than a bare "std::bad_alloc".
TEST_F(LineLongerThanMemory, IsExplained) {
  EXPECT_NE(result_.err.find(source_), std::string::npos) << result_.err;
}

}  // namespace
}  // namespace quillon::faults
