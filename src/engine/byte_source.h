#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace quillon {

// The bytes of the source's text: the file's own bytes, or what its gzip,
// bzip2, xz or zstd data decompress to. The format is told by the first bytes,
// never by the name. Concatenated members and frames are read one after the
// other.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // Fills up to `size` bytes of text; returns 0 only at the end. Throws
  // std::system_error when the file cannot be read and CommandError when its
  // compressed data are damaged or cut short.
  virtual size_t Read(char* out, size_t size) = 0;
  // How many bytes of the file itself have been taken in so far.
  virtual int64_t FileBytesRead() const = 0;
  // False for the plain text of the file, whose offsets are those of its lines.
  virtual bool Compressed() const { return true; }
};

// Thrown by a read that `wakeFd` ended (see FileBytes): the reader is closing.
class ReadWoken : public std::exception {
 public:
  const char* what() const noexcept override { return "reading stopped"; }
};

// The file's bytes as they come from `fd`, with the first bytes that were read
// already to tell the format handed back first. When `wakeFd` is given, a wait
// for input from a pipe, a socket or a terminal ends with ReadWoken once that
// descriptor becomes readable; a regular file never keeps a read waiting.
class FileBytes {
 public:
  FileBytes(int fd, std::string path, int wakeFd = -1);

  // Reads up to `size` bytes; 0 at the end of the file.
  size_t Read(char* out, size_t size);
  int64_t BytesRead() const { return bytesRead_; }
  const std::string& path() const { return path_; }
  // Reads ahead so that `Peek` holds `size` bytes, or all the file when shorter.
  std::string_view Peek(size_t size);

 private:
  int fd_;
  std::string path_;
  int wakeFd_;  // -1 when nothing wakes a read
  std::string peeked_;
  size_t peekedTaken_ = 0;
  int64_t bytesRead_ = 0;
};

enum class SourceFormat { Plain, Gzip, Bzip2, Xz, Zstd };

// The format that the first bytes of a file (ten suffice) announce.
SourceFormat FormatOf(std::string_view firstBytes);

// Chooses the reader for the file open on `fd` by its first bytes. The caller
// keeps the descriptors open for the life of the result; `wakeFd` as for
// FileBytes.
std::unique_ptr<ByteSource> OpenByteSource(int fd, const std::string& path, int wakeFd = -1);

// The decompressing readers, one per format.
std::unique_ptr<ByteSource> OpenGzipSource(FileBytes file);
std::unique_ptr<ByteSource> OpenBzip2Source(FileBytes file);
std::unique_ptr<ByteSource> OpenXzSource(FileBytes file);
std::unique_ptr<ByteSource> OpenZstdSource(FileBytes file);

}  // namespace quillon
