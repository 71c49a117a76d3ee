#pragma once

#include "engine/pass_defaults.h"
#include "engine/pass_host.h"
#include "engine/pass_state.h"

namespace quillon {

// The window's name for the last target index, kept until the window uses the
// names of engine/pass_defaults.h.
inline constexpr int kMaxMasks = kLastTarget;

// One split pass of `method` over the source named by the host, with the
// salted-hash length of `state`. Same as RunSplit with the split command of
// that method (engine/split_pass.h).
PassOutcome RunDriver(PassHost& host, ProgramState& state, SplitMethod method);

}  // namespace quillon
