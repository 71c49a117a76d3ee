#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "lineops/errors.h"

namespace quillon {

// Compressed data that end the text before its end: damaged, cut short, or
// valid but not readable here. The text before them has been given out.
class CompressedDataError : public CommandError {
 public:
  using CommandError::CommandError;
};

// The bytes of the source's text: the file's own bytes, or what its gzip,
// bzip2, xz, zstd or lz4 data decompress to. The format is told by the first
// bytes, never by the name. Concatenated members and frames are read one after
// the other.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // Fills up to `size` bytes of text; returns 0 only at the end. Throws
  // std::system_error when the file cannot be read and CommandError when its
  // compressed data are damaged or cut short (CompressedDataError).
  virtual size_t Read(char* out, size_t size) = 0;
  // Byte 26 ended the text: compressed data are decoded on to the end of the
  // member that holds it, the text dropped, so that its check is made. Throws
  // as Read does.
  virtual void CheckRestOfMember() {}
  // Once Read has returned 0: the bytes after the end of the compressed data
  // that were not read as text.
  virtual int64_t IgnoredBytes() const { return 0; }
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

enum class SourceFormat { Plain, Gzip, Bzip2, Xz, Zstd, Lz4 };

// The format that the first bytes of a file announce. Ten bytes suffice, but
// for skippable frames, which zstd and lz4 data share and which may stand
// first: the frame after them tells which (zstd when `firstBytes` ends before).
SourceFormat FormatOf(std::string_view firstBytes);

// Whether `bytes` begin a member of `format`: its magic, or for zstd and lz4
// a skippable frame.
bool StartsMember(SourceFormat format, std::string_view bytes);

// The legacy format of `lz4 -l`, which is recognised but not read.
bool IsLegacyLz4(std::string_view bytes);

// "gzip", "bzip2", ...
const char* FormatName(SourceFormat format);

// Chooses the reader for the file open on `fd` by its first bytes. The caller
// keeps the descriptors open for the life of the result; `wakeFd` as for
// FileBytes.
std::unique_ptr<ByteSource> OpenByteSource(int fd, const std::string& path, int wakeFd = -1);

// The decompressing readers, one per format.
std::unique_ptr<ByteSource> OpenGzipSource(FileBytes file);
std::unique_ptr<ByteSource> OpenBzip2Source(FileBytes file);
std::unique_ptr<ByteSource> OpenXzSource(FileBytes file);
std::unique_ptr<ByteSource> OpenZstdSource(FileBytes file);
std::unique_ptr<ByteSource> OpenLz4Source(FileBytes file);

}  // namespace quillon
