/*
 * Checks the report side's log: the time stamp, one CR LF line per enabled call, and a failed
 * write that throws nothing. Files are written in a temporary folder and read back.
 */
#include "report/app_log.h"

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
  // Stored as years since 1900, so 124 here.
  when.tm_year = 2024 - 1900;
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
  // Only the shape of the time is fixed, as it comes from the clock; the text and line ends must
  // match exactly.
  const std::regex pattern(
      "\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d:\\d\\d:\\d\\d: Start processing: /data/w\xC3\xB6rter\\.txt "
      "\\[method=1\\]\r\n"
      "\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d:\\d\\d:\\d\\d: second\r\n");
  EXPECT_TRUE(std::regex_match(text, pattern)) << text;
}

TEST(AppLogTest, UnwritableLogIsSilent) {
  TempDir dir;
  // The parent folder doesn't exist, so the line is lost and no file appears.
  const AppLog log(dir.File("no-folder/quillon.log"));
  EXPECT_NO_THROW(log.LogMessage(true, "lost"));
  EXPECT_FALSE(Exists(log.path()));
}

TEST(AppLogTest, DefaultPathIsTheExecutableWithLog) {
  const std::string path = AppLog::DefaultPath();
  // The suffix is added to the test program's own name, report_tests.
  EXPECT_TRUE(path.ends_with("report_tests.log")) << path;
  EXPECT_EQ(path.front(), '/');
}

}  // namespace
}  // namespace quillon
