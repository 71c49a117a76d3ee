#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "cli/cli_main.h"
#include "cli/stop_signals.h"
#include "engine/process_writes.h"

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard input would hand its number
  // to the next file opened, which `-` would then read as standard input.
  const bool standardInputClosed = ::fcntl(0, F_GETFD) < 0;
  if (standardInputClosed) static_cast<void>(::open("/dev/null", O_RDONLY));
  quillon::IgnoreWriteSignals();
  quillon::cli::InstallStopSignals();
  std::ios::sync_with_stdio(false);
  const int status = quillon::cli::RunCli(argc - 1, argv + 1, std::cout, std::cerr,
                                          ::isatty(2) != 0, standardInputClosed);
  quillon::cli::YieldToStopAtOnce();
  return status;
}
