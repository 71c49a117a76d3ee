#include "engine/source/byte_source.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace quillon {

namespace {

size_t ReadSome(int fd, char* out, size_t size, const std::string& path, int wakeFd) {
  for (;;) {
    if (wakeFd >= 0) {
      // Input that may never come is waited for beside the wake-up call.
      struct pollfd waits[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(),
                                "Cannot read file \"" + path + "\"");
      }
      if (waits[1].revents != 0) throw ReadWoken();
    }
    const ssize_t got = ::read(fd, out, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "Cannot read file \"" + path + "\"");
    }
  }
}

// The file's own bytes.
class PlainSource final : public ByteSource {
 public:
  explicit PlainSource(FileBytes file) : file_(std::move(file)) {}
  size_t Read(char* out, size_t size) override { return file_.Read(out, size); }
  int64_t FileBytesRead() const override { return file_.BytesRead(); }
  bool Compressed() const override { return false; }

 private:
  FileBytes file_;
};

bool StartsWith(std::string_view head, std::initializer_list<unsigned char> magic) {
  return head.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), head.begin(),
                    [](unsigned char m, char c) { return m == static_cast<unsigned char>(c); });
}

uint32_t LittleEndian32(std::string_view bytes) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// Skippable frames (magic 0x184D2A50 to 0x184D2A5F, then the size of what
// follows) hold no text; zstd and lz4 data may have them anywhere, pzstd
// writes one first.
bool IsSkippableFrame(std::string_view head) {
  return head.size() >= 8 && (LittleEndian32(head) & 0xFFFFFFF0u) == 0x184D2A50u;
}

// Where the first frame after the skippable frames at the start of `head`
// begins; beyond `head` when they run past its end.
uint64_t PastSkippableFrames(std::string_view head) {
  uint64_t at = 0;
  while (at < head.size() && IsSkippableFrame(head.substr(at))) {
    at += 8 + uint64_t{LittleEndian32(head.substr(at + 4))};
  }
  return at;
}

// "BZh", the block size 1..9, then the magic of a block or of the stream's
// end: ten bytes, so that a text that starts with "BZh" stays text.
bool IsBzip2(std::string_view head) {
  if (head.size() < 10 || !head.starts_with("BZh") || head[3] < '1' || head[3] > '9') return false;
  const std::string_view next = head.substr(4, 6);
  return next == std::string_view("\x31\x41\x59\x26\x53\x59", 6) ||
         next == std::string_view("\x17\x72\x45\x38\x50\x90", 6);
}

bool IsZstdFrame(std::string_view head) {
  return StartsWith(head, {0x28, 0xb5, 0x2f, 0xfd});
}

// Frames, and the legacy format of `lz4 -l`, which is told only to be named.
bool IsLz4Frame(std::string_view head) {
  return StartsWith(head, {0x04, 0x22, 0x4d, 0x18}) || IsLegacyLz4(head);
}

// Peeking past skippable frames stops here: pzstd's take 12 bytes.
constexpr size_t kSkippableLook = size_t{1} << 20;

}  // namespace

FileBytes::FileBytes(int fd, std::string path, int wakeFd)
    : fd_(fd), path_(std::move(path)), wakeFd_(wakeFd) {
  struct stat info {};
  if (wakeFd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) wakeFd_ = -1;
}

std::string_view FileBytes::Peek(size_t size) {
  while (peeked_.size() < size) {
    const size_t had = peeked_.size();
    peeked_.resize(size);
    const size_t got = ReadSome(fd_, peeked_.data() + had, size - had, path_, wakeFd_);
    peeked_.resize(had + got);
    if (got == 0) break;
  }
  return std::string_view(peeked_).substr(peekedTaken_);
}

size_t FileBytes::Read(char* out, size_t size) {
  size_t got = 0;
  if (peekedTaken_ < peeked_.size()) {
    got = std::min(size, peeked_.size() - peekedTaken_);
    std::memcpy(out, peeked_.data() + peekedTaken_, got);
    peekedTaken_ += got;
  } else {
    got = ReadSome(fd_, out, size, path_, wakeFd_);
  }
  bytesRead_ += static_cast<int64_t>(got);
  return got;
}

SourceFormat FormatOf(std::string_view firstBytes) {
  if (StartsWith(firstBytes, {0x1f, 0x8b, 0x08})) return SourceFormat::Gzip;
  if (IsBzip2(firstBytes)) return SourceFormat::Bzip2;
  if (StartsWith(firstBytes, {0xfd, '7', 'z', 'X', 'Z', 0x00})) return SourceFormat::Xz;
  if (IsZstdFrame(firstBytes)) return SourceFormat::Zstd;
  if (IsLz4Frame(firstBytes)) return SourceFormat::Lz4;
  if (IsSkippableFrame(firstBytes)) {
    const uint64_t next = PastSkippableFrames(firstBytes);
    if (next < firstBytes.size() && IsLz4Frame(firstBytes.substr(next))) return SourceFormat::Lz4;
    return SourceFormat::Zstd;
  }
  return SourceFormat::Plain;
}

bool StartsMember(SourceFormat format, std::string_view bytes) {
  switch (format) {
    case SourceFormat::Gzip:
      return StartsWith(bytes, {0x1f, 0x8b});
    case SourceFormat::Bzip2:
      return bytes.size() >= 4 && bytes.starts_with("BZh") && bytes[3] >= '1' && bytes[3] <= '9';
    case SourceFormat::Xz:
      return StartsWith(bytes, {0xfd, '7', 'z', 'X', 'Z', 0x00});
    case SourceFormat::Zstd:
      return IsZstdFrame(bytes) || IsSkippableFrame(bytes);
    case SourceFormat::Lz4:
      return IsLz4Frame(bytes) || IsSkippableFrame(bytes);
    case SourceFormat::Plain:
      break;
  }
  return false;
}

bool IsLegacyLz4(std::string_view bytes) {
  return StartsWith(bytes, {0x02, 0x21, 0x4c, 0x18});
}

const char* FormatName(SourceFormat format) {
  switch (format) {
    case SourceFormat::Gzip:
      return "gzip";
    case SourceFormat::Bzip2:
      return "bzip2";
    case SourceFormat::Xz:
      return "xz";
    case SourceFormat::Zstd:
      return "zstd";
    case SourceFormat::Lz4:
      return "lz4";
    case SourceFormat::Plain:
      break;
  }
  return "plain";
}

std::unique_ptr<ByteSource> OpenByteSource(int fd, const std::string& path, int wakeFd) {
  FileBytes file(fd, path, wakeFd);
  std::string_view head = file.Peek(10);
  // Skippable frames first: the frame after them tells zstd from lz4.
  for (;;) {
    const uint64_t next = PastSkippableFrames(head);
    if (next == 0 || next + 10 <= head.size() || next > kSkippableLook) break;
    const size_t had = head.size();
    head = file.Peek(next + 10);
    if (head.size() == had) break;  // the file ends
  }
  switch (FormatOf(head)) {
    case SourceFormat::Gzip:
      return OpenGzipSource(std::move(file));
    case SourceFormat::Bzip2:
      return OpenBzip2Source(std::move(file));
    case SourceFormat::Xz:
      return OpenXzSource(std::move(file));
    case SourceFormat::Zstd:
      return OpenZstdSource(std::move(file));
    case SourceFormat::Lz4:
      return OpenLz4Source(std::move(file));
    case SourceFormat::Plain:
      break;
  }
  return std::make_unique<PlainSource>(std::move(file));
}

}  // namespace quillon
