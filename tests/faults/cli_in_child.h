#pragma once

// Runs quillon-cli's code in a forked child, optionally under a limit on its
// address space, so that running out of memory is an error of the child and
// not the end of the machine; the parent gets the tool's answer and the
// child's peak memory.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_cli.h"

namespace quillon::faults {

// The address space and the resident memory of this process now, in bytes.
inline int64_t VirtualBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0;
  statm >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}
inline int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0;
  statm >> pages >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}

struct ChildRun {
  testing::CliResult result;
  int64_t peakKiB = 0;  // largest resident memory of the child
};

// Runs the tool in a child process, which may take `extraAddressSpace` more
// bytes of address space than this one when that is given.
inline ChildRun CliInChild(const std::vector<std::string>& args,
                           std::optional<int64_t> extraAddressSpace) {
  int channel[2];
  if (::pipe(channel) != 0) return {{-1, "", "no pipe"}};
  const int64_t limit = VirtualBytes() + extraAddressSpace.value_or(0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (extraAddressSpace) {
      const struct rlimit memory = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      ::setrlimit(RLIMIT_AS, &memory);
    }
    const testing::CliResult result = testing::Cli(args);
    const std::string report = std::to_string(result.status) + "\n" +
                               std::to_string(result.out.size()) + "\n" + result.out + result.err;
    static_cast<void>(!::write(channel[1], report.data(), report.size()));
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string report;
  char chunk[4096];
  for (ssize_t got; (got = ::read(channel[0], chunk, sizeof chunk)) > 0;) report.append(chunk, got);
  ::close(channel[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  ChildRun run;
  run.peakKiB = usage.ru_maxrss;
  if (!WIFEXITED(status) || report.empty()) {
    run.result = {-1, "", "the child died: " + std::to_string(status)};
    return run;
  }
  std::istringstream in(report);
  size_t outSize = 0;
  in >> run.result.status >> outSize;
  in.get();
  run.result.out.resize(outSize);
  in.read(run.result.out.data(), static_cast<std::streamsize>(outSize));
  run.result.err.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

}  // namespace quillon::faults
