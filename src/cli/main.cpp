#include <unistd.h>

#include <iostream>

#include "cli/cli_main.h"
#include "cli/stop_signals.h"
#include "engine/append_file.h"

int main(int argc, char** argv) {
  quillon::IgnoreWriteSignals();
  quillon::cli::InstallStopSignals();
  std::ios::sync_with_stdio(false);
  return quillon::cli::RunCli(argc - 1, argv + 1, std::cout, std::cerr, ::isatty(2) != 0);
}
