/*
 * Checks the log's time stamp, its line format, what a failed append reports and how control
 * characters are written. The file tests work on real files in a temporary folder: they append
 * through LogMessage, then read the file back and compare bytes. LogMessage takes the on/off
 * switch with every call, so one log object serves both the enabled and the disabled case.
 */
#include "program/app_log.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::TempDir;

TEST(AppLogTest, TimestampKeepsLeadingZerosAnd24Hours) {
  std::tm when{};
  when.tm_year = 2024 - 1900;
  // Months in std::tm count from 0 and years from 1900, so 2 is March and gives "03".
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 13;
  when.tm_min = 7;
  when.tm_sec = 2;
  EXPECT_EQ(LogTimestamp(when, ':'), "2024.03.05-13:07:02");
  EXPECT_EQ(LogTimestamp(when, '.'), "2024.03.05-13.07.02");
}

TEST(AppLogTest, AppendsOneLinePerCallOnlyWhenEnabled) {
  TempDir dir;
  const AppLog log(dir.File("quillon.log"));
  log.LogMessage(false, "nothing");
  EXPECT_FALSE(Exists(log.path()));

  log.LogMessage(true, "Start processing: /data/w\xC3\xB6rter.txt [method=1]");
  log.LogMessage(true, "second");
  const std::string text = ReadFile(log.path());
  // The clock is not under the test's control, so the time is matched by its digits only. The
  // match must cover the whole file, which also proves that the disabled call left nothing behind.
  const std::regex pattern(
      "\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d:\\d\\d:\\d\\d: Start processing: /data/w\xC3\xB6rter\\.txt "
      "\\[method=1\\]\r\n"
      "\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d:\\d\\d:\\d\\d: second\r\n");
  EXPECT_TRUE(std::regex_match(text, pattern)) << text;
}

TEST(AppLogTest, UnwritableLogIsReportedToTheCaller) {
  TempDir dir;
  // The folder is missing and the log was not told to create it, so opening the file fails.
  const AppLog log(dir.File("no-folder/quillon.log"));
  AppendResult result;
  EXPECT_NO_THROW(result = log.LogMessage(true, "lost"));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "No such file or directory");
  EXPECT_FALSE(Exists(log.path()));
  EXPECT_TRUE(log.LogMessage(false, "not asked for").ok);
}

// A log in the user's state folder makes its folder with its first line, and
// only then; a folder that cannot be made fails the line with the reason.
TEST(AppLogTest, LogThatCreatesItsFolderMakesItWithTheFirstLine) {
  TempDir dir;
  const AppLog log(dir.File("state/quillon/quillon.log"), true);
  EXPECT_TRUE(log.LogMessage(false, "off").ok);
  EXPECT_FALSE(Exists(dir.File("state")));
  EXPECT_TRUE(log.LogMessage(true, "on").ok);
  EXPECT_TRUE(ReadFile(log.path()).ends_with(": on\r\n"));

  // A plain file now stands where the path needs a folder, so no folder can be made below it.
  testing::WriteFile(dir.File("file"), "");
  const AppLog underFile(dir.File("file/quillon/quillon.log"), true);
  const AppendResult result = underFile.LogMessage(true, "lost");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "Not a directory");
}

// A path with a line break must not write a forged line into the log; the
// line of an ordinary path stays as it was, byte for byte.
TEST(AppLogTest, ControlCharactersAreEscapedAndOtherBytesKept) {
  // Backslashes and UTF-8 bytes pass unchanged. The last text is built with its length, 9, because
  // it holds a zero byte that would otherwise end it before the z.
  const struct {
    std::string text;
    std::string logged;
  } cases[] = {
      {"/data/w\xC3\xB6rter list.txt", "/data/w\xC3\xB6rter list.txt"},
      {"C:\\x\\y [1]", "C:\\x\\y [1]"},
      {"a\nb", "a\\x0Ab"},
      {"a\r\n2024.01.01-00:00:00: Complete", "a\\x0D\\x0A2024.01.01-00:00:00: Complete"},
      {std::string("\t\x1B[31m\x7F\0z", 9), "\\x09\\x1B[31m\\x7F\\x00z"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControlCharacters(c.text), c.logged) << c.text;

  TempDir dir;
  const AppLog log(dir.File("quillon.log"));
  log.LogMessage(true, "Start processing: /tmp/a\nforged [method=1]");
  const std::string text = ReadFile(log.path());
  EXPECT_TRUE(text.ends_with(": Start processing: /tmp/a\\x0Aforged [method=1]\r\n")) << text;
  // The only LF is the last byte, so the message with a line break still makes one line.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
}

TEST(AppLogTest, DefaultPathIsTheExecutableWithLog) {
  const std::string path = AppLog::DefaultPath();
  EXPECT_TRUE(path.ends_with("program_tests.log")) << path;
  EXPECT_EQ(path.front(), '/');
}

}  // namespace
}  // namespace quillon
