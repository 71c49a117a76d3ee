// The --masks and --names files: what the tool refuses, with which message,
// and that a refusal comes before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::Cli;
using testing::CliResult;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

namespace fs = std::filesystem;

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().string());
  return names;
}

class InputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = dir.File("urls.txt");
    WriteFile(source, "http://a.com/x\nhttp://b.net/y\n");
    fs::create_directory(dir.File("folder"));
  }
  TempDir dir;
  std::string source;
};

TEST_F(InputFilesTest, UnusableFileStopsTheToolBeforeAnythingIsWritten) {
  WriteFile(dir.File("cp1252.txt"), ".com/\n.net/\r\ncaf\xE9\r.org/\n");  // line 3 is not UTF-8
  // Line 5, after a lone CR, a character of two bytes, an empty line and
  // runs of ASCII longer than eight bytes.
  WriteFile(dir.File("late.txt"),
            "a.example.com\rb\xC3\xA9.net\r\n\r\nlong-ascii-name.org\n\xE9x\n");
  WriteFile(dir.File("nul.txt"),
            dir.File("zero") + "\n" + dir.File("ab") + std::string(1, '\0') + "cd.txt\n");
  const std::string folder = dir.File("folder");
  const std::string missing = dir.File("missing.txt");
  struct Case {
    std::vector<std::string> options;
    std::string err;
  };
  const Case cases[] = {
      {{"--masks", folder}, "Cannot read the mask file \"" + folder + "\": Is a directory\n"},
      {{"--names", folder}, "Cannot read the names file \"" + folder + "\": Is a directory\n"},
      {{"--masks", missing},
       "Cannot read the mask file \"" + missing + "\": No such file or directory\n"},
      // Opens, then fails to read: the list must not come out empty or cut short.
      {{"--masks", "/proc/self/mem"},
       "Cannot read the mask file \"/proc/self/mem\": Input/output error\n"},
      {{"--names", "/proc/self/mem"},
       "Cannot read the names file \"/proc/self/mem\": Input/output error\n"},
      {{"--masks", dir.File("cp1252.txt")},
       "The mask file \"" + dir.File("cp1252.txt") + "\" is not valid UTF-8 at line 3.\n"},
      {{"--masks", dir.File("late.txt")},
       "The mask file \"" + dir.File("late.txt") + "\" is not valid UTF-8 at line 5.\n"},
      {{"--names", dir.File("nul.txt")},
       "The names file \"" + dir.File("nul.txt") + "\" has a NUL byte at line 2.\n"},
  };
  const std::set<std::string> before = FilesIn(dir.path());
  for (const std::string command : {"many", "stata-single"}) {
    for (const Case& c : cases) {
      std::vector<std::string> args = {command};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back(source);
      const CliResult result = Cli(args);
      EXPECT_EQ(result.status, 1) << c.err;
      EXPECT_EQ(result.err, c.err);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(FilesIn(dir.path()), before) << c.err;
    }
  }
}

TEST_F(InputFilesTest, ByteOrderMarkIsNotPartOfTheFirstLine) {
  WriteFile(dir.File("masks.txt"), "\xEF\xBB\xBF.com/\r\n.net/\r\n");
  WriteFile(dir.File("names.txt"), "\xEF\xBB\xBF" + dir.File("zero") + "\n" + dir.File("one") +
                                       "\n" + dir.File("two") + "\n");
  const CliResult result =
      Cli({"single", "--masks", dir.File("masks.txt"), "--names", dir.File("names.txt"), source});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(dir.File("one")), "http://a.com/x\r\n");
  EXPECT_EQ(ReadFile(dir.File("two")), "http://b.net/y\r\n");
  EXPECT_FALSE(fs::exists(dir.File("zero")));
}

// Where nothing converts them, bytes are used as they stand: masks in Unicode
// mode, and file names, which the file system takes as bytes. UTF-8 masks that
// are converted are of course taken.
TEST_F(InputFilesTest, BytesAreKeptWhereNothingConvertsThem) {
  WriteFile(source, "caf\xE9 latin\ncaf\xC3\xA9 utf8\nplain\n");
  const std::string latinName = dir.File("caf\xE9.txt");
  WriteFile(dir.File("names.txt"), dir.File("zero") + "\n" + latinName + "\n");
  struct Case {
    std::string mask;
    bool unicode;
    std::string matched;
  };
  const Case cases[] = {
      {"caf\xE9", true, "caf\xE9 latin\r\n"},
      {"caf\xC3\xA9", true, "caf\xC3\xA9 utf8\r\n"},
      {"caf\xC3\xA9", false, "caf\xE9 latin\r\n"},  // converted to Windows-1252
  };
  for (const Case& c : cases) {
    WriteFile(dir.File("masks.txt"), c.mask + "\n");
    fs::remove(latinName);
    std::vector<std::string> args = {
        "many", "--masks", dir.File("masks.txt"), "--names", dir.File("names.txt"), source};
    if (c.unicode) args.insert(args.begin() + 1, "--unicode");
    const CliResult result = Cli(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(latinName), c.matched);
  }
}

}  // namespace
}  // namespace quillon
