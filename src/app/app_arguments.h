#pragma once

#include <string>
#include <vector>

namespace quillon {

// What the window's command line asks for: quillon [FILE], --help, --version.
struct AppArguments {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  std::string file;   // the source to open, when given
  std::string error;  // one line for standard error, when action is Error
};

// Parses the arguments after the program name (the toolkit's own options
// already removed). "--" ends the options, so a FILE may begin with '-'.
AppArguments ParseAppArguments(const std::vector<std::string>& arguments);

// The text of --help.
std::string AppUsageText();

}  // namespace quillon
