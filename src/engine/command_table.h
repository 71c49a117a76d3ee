#pragma once

#include <span>
#include <string_view>

#include "engine/run_driver.h"

namespace quillon {

enum class PassKind : uint8_t { Split, Statistics };

// One command of the menu and of the command line, described once. The
// window builds its menu rows from this table and quillon-cli its command
// names, so a new command is added here.
struct Command {
  SplitMethod method;               // the code written to the log and the report's name
  PassKind kind;                    // a split pass or a statistics pass
  std::string_view cliName;         // quillon-cli COMMAND
  std::string_view menuCaption;     // the menu item's caption
  std::string_view menuObjectName;  // the menu item's object name, which tests and users meet
  std::string_view shortcut;        // the menu item's key, as portable key-sequence text
  std::string_view summary;         // one line for quillon-cli --help
};

// Every command, in menu order: the split commands, then the statistics ones.
std::span<const Command> Commands();

// The command quillon-cli knows by `cliName`, or nullptr.
const Command* FindCommand(std::string_view cliName);

}  // namespace quillon
