#pragma once

#include "engine/command_table.h"
#include "engine/pass_host.h"
#include "engine/pass_state.h"

namespace quillon {

// One pass of a split command: every line, or the text made from it, goes to
// the buffer of its target, and the buffers are written to the target files.
PassOutcome RunSplit(PassHost& host, ProgramState& state, const Command& command,
                     const PassParameters& parameters);

}  // namespace quillon
