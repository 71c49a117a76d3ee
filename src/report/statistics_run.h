#pragma once

#include "engine/run_driver.h"

namespace quillon {

// The report file of a statistics pass: SOURCE ".stata.method" M ".txt".
std::string ReportPath(const std::string& source, SplitMethod method);

// Counts lines and bytes per mask (methods 1, 2 and 3) without writing any
// target and appends the report. Same error behaviour as RunDriver.
PassOutcome StatisticsRun(PassHost& host, ProgramState& state, SplitMethod method);

}  // namespace quillon
