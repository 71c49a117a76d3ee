#include "engine/run_command.h"

#include "engine/pass/split_pass.h"
#include "engine/pass/statistics_run.h"

namespace quillon {

PassOutcome RunCommand(PassHost& host, ProgramState& state, const Command& command,
                       const PassParameters& parameters) {
  if (command.kind == PassKind::Statistics) return RunStatistics(host, state, command);
  return RunSplit(host, state, command, parameters);
}

}  // namespace quillon
