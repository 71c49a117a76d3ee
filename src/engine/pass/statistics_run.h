#pragma once

#include <string>

#include "engine/command_table.h"
#include "engine/pass_host.h"
#include "engine/pass_state.h"

namespace quillon {

// The report file of a statistics pass: SOURCE ".stata.method" M ".txt".
std::string ReportPath(const std::string& source, SplitMethod method);

// One pass of a statistics command: counts lines and bytes per mask (methods
// 1, 2 and 3) without writing any target, and appends the report.
PassOutcome RunStatistics(PassHost& host, ProgramState& state, const Command& command);

// RunStatistics with the statistics command of `method`.
PassOutcome StatisticsRun(PassHost& host, ProgramState& state, SplitMethod method);

}  // namespace quillon
