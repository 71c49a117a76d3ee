#include "app/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace quillon {

namespace {

constexpr std::array<int, 2> kSignals = {SIGTERM, SIGHUP};

// The pipe's ends, read by the handler, which can reach nothing else.
volatile std::sig_atomic_t gWriteEnd = -1;
int gReadEnd = -1;

extern "C" void OnQuitSignal(int signalNumber) {
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signalNumber);
  // A full pipe already holds a request; nothing is lost by dropping this one.
  static_cast<void>(!::write(gWriteEnd, &byte, 1));
  errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) return;  // the default handling stays
  gReadEnd = ends[0];
  gWriteEnd = ends[1];
  notifier_ = new QSocketNotifier(gReadEnd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::ReadPipe);
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals() {
  if (notifier_ == nullptr) return;
  for (const int number : kSignals) std::signal(number, SIG_DFL);
  ::close(gWriteEnd);
  ::close(gReadEnd);
  gWriteEnd = -1;
  gReadEnd = -1;
}

void QuitSignals::ReadPipe() {
  unsigned char byte = 0;
  int last = 0;
  while (::read(gReadEnd, &byte, 1) == 1) last = byte;
  if (last != 0) emit received(last);
}

}  // namespace quillon
