#pragma once

#include <string>

namespace quillon {

struct WriteFailures;

// What a pass could not do, for the box at its end: one short line per kind
// of problem (lines lost, a report not written, a source cut short), CR LF
// between them; empty when nothing went wrong.
std::string FailureSummary(const WriteFailures& failures);

// The lost lines file by file, grouped by folder and reason, for the box's
// details area; empty when no line was lost.
std::string FailureDetails(const WriteFailures& failures);

}  // namespace quillon
