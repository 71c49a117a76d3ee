#pragma once

#include "engine/pass_defaults.h"
#include "engine/pass_host.h"
#include "engine/pass_state.h"

namespace quillon {

// One split pass of `method` over the source named by the host. Same as
// RunSplit with the split command of that method (engine/split_pass.h).
PassOutcome RunDriver(PassHost& host, ProgramState& state, SplitMethod method,
                      const PassParameters& parameters = {});

}  // namespace quillon
