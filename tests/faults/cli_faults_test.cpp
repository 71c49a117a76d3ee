// The command-line tool end to end on faults: the exit status and the message
// on standard error tell the user what to do, and standard output claims
// completion only when the pass completed.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cli/cli_main.h"
#include "engine/pass/statistics_run.h"
#include "faults/cli_in_child.h"
#include "faults/fault_support.h"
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
      {"names list too short: refused before anything is read",
       {"random"},
       dir.File("0.txt") + "\n\n",
       1,
       {"Target 1 has no output file name", "or type them."}},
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
    result_ = CliInChild({"many", source_}, int64_t{320} << 20).result;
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
