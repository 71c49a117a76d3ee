#include "engine/run_command.h"

#include "engine/pass/split_pass.h"
#include "engine/pass/statistics_run.h"
#include "lineops/errors.h"

namespace quillon {

PassOutcome RunCommand(PassHost& host, ProgramState& state, const Command& command,
                       const PassParameters& parameters) {
  if (command.kind == PassKind::Statistics) {
    // A report counts whole sources: a stopped one appended nothing to go on from.
    if (parameters.resumeAfter > 0) throw CommandError(kStatisticsCannotResume);
    return RunStatistics(host, state, command);
  }
  return RunSplit(host, state, command, parameters);
}

}  // namespace quillon
