#include "cli/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

#include "engine/process_writes.h"

namespace quillon::cli {

namespace {

volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t secondSignal = 0;
// Written to by the handler: the first signal makes `stopRead` readable, the
// second `atOnceRead`. Nothing drains them.
int stopRead = -1;
int stopWrite = -1;
int atOnceRead = -1;
int atOnceWrite = -1;

// Async-signal-safe: flags and a byte in a pipe; the watcher does the rest.
void OnStopSignal(int signal) {
  const int savedErrno = errno;
  if (stopSignal == 0) {
    stopSignal = signal;
    static_cast<void>(!::write(stopWrite, "s", 1));
  } else if (secondSignal == 0) {
    secondSignal = signal;
    static_cast<void>(!::write(atOnceWrite, "x", 1));
  } else {
    // A third: even the block being written, which a reader of a pipe may
    // keep waiting, is not waited for.
    ::_exit(kStoppedAtOnceStatus);
  }
  errno = savedErrno;
}

void WriteToStandardError(const std::string& text) {
  static_cast<void>(!::write(2, text.data(), text.size()));
}

// Waits with poll for `fd` to become readable; false when `timeoutMs` passed.
bool AwaitReadable(int fd, int timeoutMs) {
  struct pollfd wait = {fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&wait, 1, timeoutMs);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

// The thread that acts on the signals where a handler may not: it ends the
// program after a second signal, and says what a slow stop is waiting for.
void WatchSignals() {
  AwaitReadable(stopRead, -1);
  // The pass stops at its next feedback point, writes what its buffers hold
  // and ends; only writing to slow targets can make it take long.
  bool told = false;
  while (!AwaitReadable(atOnceRead, told ? -1 : 1000)) {
    const uint64_t bytes = BytesLeftToWriteAll();
    if (bytes == 0) continue;
    const uint64_t megabytes = (bytes + 999'999) / 1'000'000;
    WriteToStandardError("Stopping: writing " + std::to_string(megabytes) + " MB ...\n");
    told = true;
  }
  const int64_t lines = AbandonAllWrites();
  WriteToStandardError("Stopped at once: " + std::to_string(lines) +
                       " lines read were not written\n");
  // The block being written is finished: a regular file takes it in one
  // call, and a pipe cannot take back what it has passed on.
  FinishAllWrites();
  ::_exit(kStoppedAtOnceStatus);
}

bool MakePipe(int& readEnd, int& writeEnd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  readEnd = ends[0];
  writeEnd = ends[1];
  return true;
}

}  // namespace

void InstallStopSignals() {
  if (!MakePipe(stopRead, stopWrite) || !MakePipe(atOnceRead, atOnceWrite)) return;
  std::thread(WatchSignals).detach();

  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // One handler at a time, so that two signals at once count as two.
  ::sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  struct sigaction hangUp {};
  if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
    ::sigaction(SIGHUP, &action, nullptr);
  }
}

int StopSignal() {
  return stopSignal;
}

void YieldToStopAtOnce() {
  if (secondSignal == 0) return;
  for (;;) ::pause();
}

int StopSignalDescriptor() {
  return stopRead;
}

}  // namespace quillon::cli
