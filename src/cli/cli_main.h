#pragma once

#include <ostream>

namespace quillon::cli {

// The whole command-line tool; returns the exit status.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           bool stderrIsTerminal);

}  // namespace quillon::cli
