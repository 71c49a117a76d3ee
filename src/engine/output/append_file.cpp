#include "engine/output/append_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "engine/process_writes.h"

namespace quillon {

namespace {

std::string ErrorText(int error) {
  return std::strerror(error);
}

}  // namespace

FileIdentity IdentityOfPath(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return {};
  return FileIdentity{info.st_dev, info.st_ino, true};
}

AppendResult AppendTextToFile(const std::string& path, std::string_view text,
                              const FileIdentity* forbidden) {
  return AppendPiecesToFile(path, std::span(&text, 1), forbidden);
}

AppendResult AppendPiecesToFile(const std::string& path, std::span<const std::string_view> pieces,
                                const FileIdentity* forbidden) {
  if (path.empty()) return {false, "empty file name"};
  // Without O_NONBLOCK, opening a FIFO waits until something reads it, which
  // may be never; with it, such a FIFO fails here with ENXIO.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return {false, ErrorText(errno)};

  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return {false, ErrorText(error)};
  }
  // Writes to a FIFO or a device block again, so that a slow reader is waited
  // for. The flag does nothing to a regular file, which is spared the two calls:
  // they cost a pass that appends two lines at a time 15% more system time.
  if (!S_ISREG(info.st_mode)) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      const int error = errno;
      ::close(fd);
      return {false, ErrorText(error)};
    }
  }
  if (forbidden != nullptr && *forbidden == FileIdentity{info.st_dev, info.st_ino, true}) {
    ::close(fd);
    return {false, "it is the source file"};
  }

  const off_t sizeBefore = info.st_size;
  // One call for up to 64 pieces (4 MiB of a target's buffer); a short write
  // resumes inside a piece.
  std::array<iovec, 64> vectors{};
  size_t next = 0;   // the first piece not yet in `vectors`
  size_t count = 0;  // pieces in `vectors`
  size_t first = 0;  // the first of them not yet written
  while (first < count || next < pieces.size()) {
    if (first == count) {
      count = std::min(vectors.size(), pieces.size() - next);
      for (size_t i = 0; i < count; ++i) {
        vectors[i] = {const_cast<char*>(pieces[next + i].data()), pieces[next + i].size()};
      }
      next += count;
      first = 0;
    }
    const ssize_t written = ::writev(fd, vectors.data() + first, static_cast<int>(count - first));
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      // Take back the part of this block that did get in, so no half block stays.
      // If that fails too there is nothing more to be done; the error below stands.
      static_cast<void>(!::ftruncate(fd, sizeBefore));
      ::close(fd);
      return {false, ErrorText(error)};
    }
    for (auto done = static_cast<size_t>(written); first < count;) {
      if (done < vectors[first].iov_len) {
        vectors[first].iov_base = static_cast<char*>(vectors[first].iov_base) + done;
        vectors[first].iov_len -= done;
        break;
      }
      done -= vectors[first].iov_len;
      ++first;
    }
  }
  if (::close(fd) != 0) {
    const int error = errno;
    return {false, ErrorText(error)};
  }
  return {};
}

void IgnoreWriteSignals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace quillon
