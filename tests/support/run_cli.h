/*
 * Calls the command-line entry point directly and captures both output streams as strings, without
 * starting a process.
 */
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_main.h"

namespace quillon::testing {

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the whole command-line tool in this process.
inline CliResult Cli(const std::vector<std::string>& args) {
  // The pointers borrow from args, which outlives the call. No program name is put in front.
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out;
  std::ostringstream err;
  const int status = cli::RunCli(static_cast<int>(argv.size()), argv.data(), out, err, false);
  return {status, out.str(), err.str()};
}

}  // namespace quillon::testing
