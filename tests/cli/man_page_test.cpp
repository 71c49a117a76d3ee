#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "cli/cli_options.h"
#include "engine/command_table.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

std::string ManPage(const char* name) {
  return testing::ReadFile(std::string(QUILLON_SOURCE_DIR) + "/packaging/man/" + name);
}

// roff writes a dash of an option as "\-".
std::string Unescaped(std::string text) {
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// Does a bold (".B", ".BI", ".BR") line of the page name the option as a whole word?
bool DocumentsOption(const std::string& page, const std::string& name) {
  const std::regex line("(^|\n)\\.B[IR]?[^\n]*[ \"]" + name + "([ \"\n=]|$)");
  return std::regex_search(page, line);
}

// The man page must not fall behind --help: every option and every command of
// the usage is documented, and the page carries the project's version.
TEST(ManPageTest, CliPageDocumentsEveryOptionAndCommandOfTheUsage) {
  const std::string page = Unescaped(ManPage("quillon-cli.1"));
  const std::string usage = cli::UsageText();
  std::set<std::string> options;
  const std::regex option(R"((^|[\s,])(--?[a-z][a-z-]*))");
  for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it) {
    options.insert((*it)[2]);
  }
  EXPECT_GE(options.size(), 10U);  // the regex finds the option list at all
  for (const std::string& name : options) {
    EXPECT_TRUE(DocumentsOption(page, name)) << name << " is not documented in quillon-cli.1";
  }
  for (const Command& command : Commands()) {
    EXPECT_NE(page.find(".B " + std::string(command.cliName) + "\n"), std::string::npos)
        << command.cliName;
  }
  EXPECT_NE(page.find("\"Quillon " QUILLON_PROJECT_VERSION "\""), std::string::npos);
}

// Every exit status that --help names has its entry in the page's list.
TEST(ManPageTest, CliPageListsEveryExitStatusOfTheUsage) {
  const std::string page = ManPage("quillon-cli.1");
  const size_t section = page.find(".SH EXIT STATUS\n");
  ASSERT_NE(section, std::string::npos);
  const std::string statuses = page.substr(section, page.find(".SH ", section + 1) - section);
  const std::string usage = cli::UsageText();
  const std::string exitText = usage.substr(usage.find("Exit status:"));
  std::set<std::string> numbers;
  const std::regex number(R"((^|[\s;:,])(\d+)[ :,])");
  for (std::sregex_iterator it(exitText.begin(), exitText.end(), number), end; it != end; ++it) {
    numbers.insert((*it)[2]);
  }
  EXPECT_EQ(numbers, (std::set<std::string>{"0", "1", "2", "3", "4", "129", "130", "143"}));
  for (const std::string& status : numbers) {
    EXPECT_NE(statuses.find(".B " + status + "\n"), std::string::npos) << status;
  }
}

TEST(ManPageTest, WindowPageDocumentsItsOptionsAndEveryMenuKey) {
  const std::string page = Unescaped(ManPage("quillon.1"));
  for (const char* option : {"--help", "--version"}) {
    EXPECT_TRUE(DocumentsOption(page, option)) << option;
  }
  for (const Command& command : Commands()) {
    EXPECT_NE(page.find(std::string(command.shortcut)), std::string::npos) << command.menuCaption;
  }
  EXPECT_NE(page.find("\"Quillon " QUILLON_PROJECT_VERSION "\""), std::string::npos);
}

}  // namespace
}  // namespace quillon
