#pragma once

#include "engine/command_table.h"
#include "engine/pass_host.h"
#include "engine/pass_state.h"

namespace quillon {

// Why a statistics pass cannot be resumed.
inline constexpr const char* kStatisticsCannotResume =
    "A statistics pass cannot be resumed: a stopped statistics pass appended no report, so there "
    "is nothing to continue. Run it again from the start.";

// One pass of any command of the table: a split or a statistics pass, as the
// command's kind says. What the front ends call for a menu item or COMMAND.
// A statistics pass with parameters.resumeAfter > 0 is refused (CommandError).
PassOutcome RunCommand(PassHost& host, ProgramState& state, const Command& command,
                       const PassParameters& parameters);

}  // namespace quillon
