#pragma once

#include "engine/command_table.h"
#include "engine/pass_host.h"
#include "engine/pass_state.h"

namespace quillon {

// One pass of any command of the table: a split or a statistics pass, as the
// command's kind says. What the front ends call for a menu item or COMMAND.
PassOutcome RunCommand(PassHost& host, ProgramState& state, const Command& command,
                       const PassParameters& parameters);

}  // namespace quillon
