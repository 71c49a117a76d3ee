#pragma once

#include <ostream>

namespace quillon::cli {

// The whole command-line tool; returns the exit status. `standardInputClosed`:
// the program started with no descriptor 0, so `-` has nothing to read.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           bool stderrIsTerminal, bool standardInputClosed = false);

}  // namespace quillon::cli
