#include "cli/stop_signals.h"

#include <signal.h>
#include <unistd.h>

namespace quillon::cli {

namespace {

volatile sig_atomic_t stopSignal = 0;

// Async-signal-safe: a flag for the pass to read, or _exit.
void OnStopSignal(int signal) {
  if (stopSignal != 0) ::_exit(128 + signal);
  stopSignal = signal;
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // One handler at a time, so that two signals at once count as two.
  ::sigemptyset(&action.sa_mask);
  ::sigaddset(&action.sa_mask, SIGINT);
  ::sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() {
  return stopSignal;
}

}  // namespace quillon::cli
