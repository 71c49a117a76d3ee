// quillon-cli installed under a prefix: its log in the user's state folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cli_process.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::Exists;
using testing::ProcessResult;
using testing::ReadFile;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteFile;

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// A copy of the tool in PREFIX/bin with the marker of an installed program.
std::string InstallCopy(const TempDir& dir) {
  namespace fs = std::filesystem;
  fs::create_directories(dir.File("prefix/bin"));
  fs::create_directories(dir.File("prefix/share/quillon"));
  WriteFile(dir.File("prefix/share/quillon/installed"), "");
  const std::string tool = dir.File("prefix/bin/quillon-cli");
  fs::copy_file(QUILLON_CLI_PATH, tool);
  fs::permissions(tool, fs::perms::owner_all);
  return tool;
}

// The state folder is made only for a log that is written, and a log that
// cannot be written is said once; the configuration folder, which the tool
// never uses, is never made.
TEST(InstalledLogTest, LogFolderMadeWhenUsedAndAFailureSaidOnce) {
  TempDir dir;
  const std::string tool = InstallCopy(dir);
  const std::string home = dir.File("home");
  std::filesystem::create_directories(home);
  const std::string source = dir.File("urls.txt");
  WriteFile(source, "http://a.com/\n");
  WriteFile(dir.File("not-a-folder"), "");
  const struct {
    const char* name;
    std::string stateHome;
    bool log;
    std::string err;
    std::string logFile;  // empty: none is written
  } cases[] = {
      {"no log asked for", dir.File("state-unused"), false, "", ""},
      {"log in the state folder", dir.File("state"), true, "",
       dir.File("state/quillon/quillon.log")},
      {"state folder that is a file", dir.File("not-a-folder"), true,
       "Cannot write the application log \"" + dir.File("not-a-folder/quillon/quillon.log") +
           "\": Not a directory\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string command = "HOME=" + Quoted(home) + " XDG_STATE_HOME=" + Quoted(c.stateHome) +
                                " XDG_CONFIG_HOME= exec " + Quoted(tool) + " many" +
                                (c.log ? " --log " : " ") + Quoted(source);
    const ProcessResult result = RunProcess("/bin/sh", {"-c", command});
    EXPECT_EQ(result.status, 0) << result.Describe();
    EXPECT_EQ(result.err, c.err);
    if (c.logFile.empty()) {
      EXPECT_FALSE(Exists(c.stateHome + "/quillon"));
    } else {
      // A start line and a completion line.
      const std::string log = ReadFile(c.logFile);
      EXPECT_NE(log.find("Start processing: "), std::string::npos) << log;
      EXPECT_NE(log.find("Complete processing: "), std::string::npos) << log;
    }
    EXPECT_FALSE(Exists(home + "/.config")) << "the configuration folder was made";
  }
}

}  // namespace
}  // namespace quillon
