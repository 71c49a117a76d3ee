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
