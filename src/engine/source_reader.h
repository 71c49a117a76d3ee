#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/append_file.h"

namespace quillon {

// Reads the source in large blocks and cuts it into lines: CR LF, lone CR and
// lone LF end a line; byte 26 ends the input; a last line without a line end
// is still a line; bytes are passed on as they stand. Memory stays at one
// block unless a single line is longer than that.
class SourceReader {
 public:
  static constexpr size_t kDefaultBlockSize = size_t{1} << 20;

  // Opens the file for reading; throws std::system_error when it cannot.
  explicit SourceReader(const std::string& path, size_t blockSize = kDefaultBlockSize);
  ~SourceReader();
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // Replaces `lines` with the next run of complete lines, in order and
  // contiguous in memory; the views stay valid until the next call. Returns
  // false at the end of the input. Throws std::system_error on a read error.
  bool Next(std::vector<std::string_view>& lines);

  // Closes the file; throws std::system_error when closing fails.
  void Close();

  const FileIdentity& identity() const { return identity_; }
  int fd() const { return fd_; }

 private:
  bool Refill();
  void CutLines(std::vector<std::string_view>& lines);

  std::string path_;
  int fd_ = -1;
  FileIdentity identity_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t begin_ = 0;  // first byte not yet handed out
  size_t end_ = 0;    // end of the bytes read so far
  bool eof_ = false;
  bool stopped_ = false;  // byte 26 seen: nothing more is read
};

// The first CR, LF or byte 26 in [p, end), or end.
const char* FindLineBreak(const char* p, const char* end);

}  // namespace quillon
