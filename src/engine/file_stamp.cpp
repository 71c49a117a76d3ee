/*
 * Stamps a file through stat, which follows symbolic links, so a link gets the stamp of its
 * target.
 */
#include "engine/file_stamp.h"

#include <sys/stat.h>

namespace quillon {

std::optional<FileStamp> StampOfFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  constexpr int64_t kNsPerSecond = 1000000000;
  // 2 s and 5 ns become 2000000005.
  return FileStamp{static_cast<int64_t>(info.st_size),
                   static_cast<int64_t>(info.st_mtim.tv_sec) * kNsPerSecond +
                       static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace quillon
