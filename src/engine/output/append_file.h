#pragma once

#include <sys/types.h>

#include <span>
#include <string>
#include <string_view>

namespace quillon {

// Identity of an open file, to tell whether two paths name the same file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool valid = false;
  bool operator==(const FileIdentity& other) const {
    return valid && other.valid && device == other.device && inode == other.inode;
  }
};

// The identity of the file at path, invalid when there is none.
FileIdentity IdentityOfPath(const std::string& path);

struct AppendResult {
  bool ok = true;
  std::string error;  // why it failed, in the system's words
};

// Adds text at the end of the file at path, creating it when missing; the file
// is opened and closed within the call. A write that fails part-way is undone,
// so a file never holds half a block. When `forbidden` names the file found at
// path, nothing is written (a pass never appends to its own source). A FIFO
// that nobody reads fails at once instead of waiting for a reader; one that
// has a reader is written to as any other file.
AppendResult AppendTextToFile(const std::string& path, std::string_view text,
                              const FileIdentity* forbidden = nullptr);
// The same for a block held in pieces: their bytes in order, as one block.
AppendResult AppendPiecesToFile(const std::string& path, std::span<const std::string_view> pieces,
                                const FileIdentity* forbidden = nullptr);

}  // namespace quillon
