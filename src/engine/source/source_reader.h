#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/output/append_file.h"
#include "engine/pass_host.h"
#include "engine/source/byte_source.h"
#include "engine/source_report.h"

namespace quillon {

// Reads the source in large blocks and cuts it into lines: CR LF, lone CR and
// lone LF end a line; byte 26 ends the input; a last line without a line end
// is still a line; bytes are passed on as they stand. Memory stays at two
// blocks unless a single line is longer than that.
//
// A thread of its own reads and cuts the next block while the caller works on
// the lines of the current one, in a second buffer.
class SourceReader {
 public:
  static constexpr size_t kDefaultBlockSize = size_t{1} << 20;
  // Every line handed out is followed in memory by at least this many bytes
  // that may be read (the bytes after it as far as they have been read, then
  // zeros), so that a copy of a line may move whole vectors.
  static constexpr size_t kLinePadding = 64;

  // Opens the file for reading (or takes standard input, see
  // kStandardInputSource); throws std::system_error when it cannot.
  explicit SourceReader(const std::string& path, size_t blockSize = kDefaultBlockSize);
  ~SourceReader();
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // Called while Next waits for the source, with how long it has waited: at
  // once and then every tenth of a second. Returns true to give up waiting;
  // it may also throw.
  using WaitWatch = std::function<bool(std::chrono::steady_clock::duration waited)>;

  // Replaces `lines` with the next run of complete lines, in order and
  // contiguous in memory; the views stay valid until the next call. Returns
  // false at the end of the input, or when `watch` gave up waiting
  // (Interrupted). Throws std::system_error on a read error.
  bool Next(std::vector<std::string_view>& lines, const WaitWatch& watch = {});
  // Next returned false because its watch gave up, not at the end of the input.
  bool Interrupted() const { return interrupted_; }

  // Closes the file; throws std::system_error when closing fails.
  void Close();

  // Once Next has returned false: when the file was read to its end and held
  // fewer bytes than it did when it was opened (another program cut it short),
  // how many were expected and how many were read. Input that byte 26 ended
  // was not read to its end and is never reported.
  std::optional<SourceShrink> Shrink() const;
  // Once Next has returned false: the bytes after the end of compressed data
  // that were not read as text (0 when there were none, or for plain text).
  // Input that byte 26 ended has no end to speak of.
  int64_t IgnoredBytes() const { return endedByByte26_ ? 0 : source_->IgnoredBytes(); }

  int fd() const { return fd_; }

  // The size of the file when it was opened; -1 when it is not a regular file.
  int64_t SizeAtOpen() const { return sizeAtOpen_; }
  // How far into the file the end of `line` lies: `line` must be one of the
  // lines last handed out by Next. For compressed data, how much of the file
  // had been taken in when its chunk was cut.
  int64_t OffsetAfter(std::string_view line) const {
    if (handedFileBytes_ >= 0) return handedFileBytes_;
    return handedStart_ + (line.data() + line.size() - handedBase_);
  }

 private:
  bool NextChunk(std::vector<std::string_view>& lines);
  // The end of the text that byte 26 makes: compressed data are checked to
  // the end of their member first. Returns false.
  bool EndAtByte26();
  bool Refill();
  void FaultInForRead();
  struct FreeBytes {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  using Bytes = std::unique_ptr<char[], FreeBytes>;
  // A buffer of `size` bytes and the padding, its bytes left as they come; on
  // huge pages when `huge`. Throws std::bad_alloc.
  static Bytes BlockBuffer(size_t size, bool huge);
  // How many bytes of text are still to come at least, as far as the file
  // tells: the rest of a plain file, or the compressed bytes not yet taken in
  // (text is seldom shorter than its compressed form); 0 for a pipe.
  int64_t TextToCome() const;
  // Whether a block buffer that starts taking text `skipped` bytes from now is
  // to be on huge pages.
  bool HugeAfter(int64_t skipped) const;
  Bytes LineBuffer(size_t size, size_t lineSoFar) const;
  void CloseDescriptors();
  void CutLines(std::vector<std::string_view>& lines);
  void ReadAhead();
  void StopReadingAhead();

  std::string path_;
  int fd_ = -1;
  int64_t sizeAtOpen_ = -1;  // of a regular file only: other files have no size to keep
  std::unique_ptr<ByteSource> source_;
  int64_t bytesRead_ = 0;  // of text
  size_t blockSize_;
  Bytes buffer_;
  size_t capacity_ = 0;
  // The other buffer: it holds the lines last handed out while this one fills.
  Bytes spare_;
  size_t spareCapacity_ = 0;
  // How many bytes from the start of each buffer have their pages faulted in.
  size_t faulted_ = 0;
  size_t spareFaulted_ = 0;
  bool swappedThisChunk_ = false;
  size_t begin_ = 0;  // first byte not yet handed out
  size_t end_ = 0;    // end of the bytes read so far
  // How many bytes from begin_ on are known to hold no line break: a long
  // line is scanned once, not again with every block added to it.
  size_t scanned_ = 0;
  // Lines cut from plain 64-byte steps, before they join the run handed out.
  std::unique_ptr<std::string_view[]> cutBatch_;
  // Wakes the reading thread from a wait for input that may never end.
  int wakeFd_ = -1;
  bool interrupted_ = false;
  bool eof_ = false;
  bool stopped_ = false;  // byte 26 seen: nothing more is read
  bool endedByByte26_ = false;
  bool restChecked_ = false;

  // Hand-over between the reading thread and the caller.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread reader_;
  std::vector<std::string_view> ahead_;  // the next chunk, once `aheadReady_`
  int64_t aheadStart_ = 0;               // the file offset of its first line
  int64_t aheadFileBytes_ = -1;          // compressed data: the file's bytes taken in
  // The chunk last handed out: the file offset of its first line and where
  // that line is in memory. The caller's thread only.
  int64_t handedStart_ = 0;
  const char* handedBase_ = nullptr;
  int64_t handedFileBytes_ = -1;
  std::exception_ptr aheadError_;
  bool aheadMore_ = false;
  bool aheadReady_ = false;
  bool aheadWanted_ = false;
  bool quitting_ = false;
  bool finished_ = false;
};

}  // namespace quillon
