#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon::testing {

// How a child process ended and what it printed.
struct ProcessResult {
  bool exited = false;  // ended through exit, not a signal
  int status = -1;      // its exit status, when it exited
  int signal = 0;       // the signal that ended it, when one did
  std::string out;
  std::string err;

  std::string Describe() const {
    std::string text = exited ? "exit status " + std::to_string(status)
                              : "ended by signal " + std::to_string(signal);
    return text + "\nstdout:\n" + out + "\nstderr:\n" + err;
  }
};

struct ProcessLimits {
  std::optional<rlim_t> fileSizeBytes;  // RLIMIT_FSIZE of the child
};

// A child that waits this long is taken to hang and ends with SIGALRM, so a
// test sees a failure rather than waiting for ever. Far beyond what any run
// of these tests needs.
inline constexpr unsigned kHangGuardSeconds = 120;

// Runs program with args as a real process and collects what it prints.
// Its output goes through pipes, which a file-size limit does not touch.
// SIGXFSZ and SIGPIPE are set back to their defaults in the child, so that
// only the program itself can ignore them. `whileRunning` runs in the parent
// once the child is started, before its output is read (the child may print
// up to a pipe's capacity meanwhile): it may send it signals.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                ProcessLimits limits = {},
                                const std::function<void(pid_t)>& whileRunning = {}) {
  std::vector<const char*> argv{program.c_str()};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  ProcessResult result;
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }

  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (limits.fileSizeBytes) {
      const struct rlimit fileSize = {*limits.fileSizeBytes, *limits.fileSizeBytes};
      if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ::_exit(126);
    }
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::alarm(kHangGuardSeconds);  // kept across exec
    ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (child < 0) {
    ::close(out[0]);
    ::close(err[0]);
    result.err = "fork failed";
    return result;
  }

  if (whileRunning) whileRunning(child);

  // Both pipes are read as output arrives, so the child never waits on a full one.
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int openPipes = 2;
  while (openPipes > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --openPipes;
      }
    }
  }
  for (const struct pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }

  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exited = WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace quillon::testing
