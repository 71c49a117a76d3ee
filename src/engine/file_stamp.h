#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

// A regular file's size and modification time (to the nanosecond the file
// system keeps): what shows that a source may have changed since a pass read it.
struct FileStamp {
  int64_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at path; nullopt when there is none or it
// cannot be looked at.
std::optional<FileStamp> StampOfFile(const std::string& path);

}  // namespace quillon
