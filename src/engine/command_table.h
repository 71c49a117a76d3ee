#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/pass_state.h"

namespace quillon {

class LineSink;
struct RouterInputs;

// Makes the sink of a split pass (engine/pass/routing.h).
using RouterMaker = std::unique_ptr<LineSink> (*)(const RouterInputs& inputs);

enum class PassKind : uint8_t { Split, Statistics };

// The targets a split command may write, besides target 0.
enum class TargetSet : uint8_t {
  None,        // a statistics pass writes no target
  One,         // target 1
  PerMask,     // targets 1 .. the number of masks, at most kLastTarget
  AllTargets,  // targets 1 .. kLastTarget
};

// The targets a split command can write to: first .. last, or first .. the
// number of masks (at most kMaskTargets) for the mask splits. None when last
// is below first (the statistics).
struct WrittenTargets {
  int first = 0;
  int last = -1;
  bool upToMaskCount = false;
};

// One command of the menu and of the command line, described once. The
// window builds its menu rows from this table, quillon-cli its command names
// and usage, and the passes their targets and sinks, so a new command is
// added here.
struct Command {
  SplitMethod method;               // the code written to the log and the report's name
  PassKind kind;                    // a split pass or a statistics pass
  std::string_view cliName;         // quillon-cli COMMAND
  std::string_view menuCaption;     // the menu item's caption
  std::string_view menuObjectName;  // the menu item's object name, which tests and users meet
  std::string_view shortcut;        // the menu item's key, as portable key-sequence text
  std::string_view summary;         // one line for quillon-cli --help
  // What the engine needs besides the fields above.
  TargetSet targets = TargetSet::None;
  bool usesMasks = false;            // reads the mask list
  RouterMaker makeRouter = nullptr;  // the sink of a split command
  WrittenTargets written = {};       // the targets that need a name
};

// Every command, in menu order: the split commands, then the statistics ones.
std::span<const Command> Commands();

// The command quillon-cli knows by `cliName`, or nullptr.
const Command* FindCommand(std::string_view cliName);
// The command of `method` and `kind`, or nullptr.
const Command* FindCommand(SplitMethod method, PassKind kind);

// The targets `command` can write to when the mask list has `maskCount`
// entries, in order (none for a statistics command).
std::vector<int> WrittenTargetsOf(const Command& command, size_t maskCount);

}  // namespace quillon
