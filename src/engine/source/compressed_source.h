#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "engine/source/byte_source.h"

namespace quillon {

// What the decompressing readers share: the compressed bytes taken in block by
// block, the loop over members (gzip members, bzip2 and xz streams, zstd and
// lz4 frames) and what follows the last of them, the count of text bytes given
// out, and the messages. Each format supplies one decoding step.
class CompressedSource : public ByteSource {
 public:
  CompressedSource(FileBytes file, SourceFormat format);

  int64_t FileBytesRead() const override { return file_.BytesRead(); }
  // The text decoded before damaged data is given out first; the error comes
  // with the next read, so that the whole lines before it are not lost.
  size_t Read(char* out, size_t size) final;
  void CheckRestOfMember() final;
  int64_t IgnoredBytes() const final { return ignoredBytes_; }

 protected:
  // 128 KiB: large enough that reading costs little beside decoding.
  static constexpr size_t kInputBlock = size_t{128} << 10;

  // What one call into the decoder did.
  struct Step {
    size_t taken = 0;  // compressed bytes
    size_t given = 0;  // text bytes
    bool memberEnded = false;
    // The room for text filled up: the decoder may hold more of it.
    bool filled = false;
    // Why the data are damaged, found after the text given.
    const char* damage = nullptr;
  };

  // Readies the decoder for the member that starts with the bytes `ahead`
  // (at least kHeaderLook of them when the file holds that many).
  static constexpr size_t kHeaderLook = 32;
  virtual void StartMember(std::string_view ahead) = 0;
  // Decodes what it can of `input` into `out`. A step that takes nothing and
  // gives nothing needs more input.
  virtual Step Decode(std::string_view input, char* out, size_t size) = 0;

  // "The source file "PATH" is not valid FORMAT data after N bytes of text: REASON"
  [[noreturn]] void Damaged(const std::string& reason) const;
  // "The source file "PATH" " followed by `rest`: for data that are valid but
  // cannot be read here.
  [[noreturn]] void CannotRead(const std::string& rest) const;

 private:
  size_t DecodeText(char* out, size_t size);
  // At the end of a member: readies the next one and returns true, or reads
  // what follows the last member to the end and returns false.
  bool NextMember();
  // The end of the file in the middle of a member or frame.
  [[noreturn]] void CutShort() const;
  // Reads more compressed bytes after those not yet taken; false when the
  // input block is full or the file at its end.
  bool MoreInput();
  // The compressed bytes not yet taken, at least `size` of them when the file
  // holds that many.
  std::string_view InputAhead(size_t size);
  void Take(size_t size);
  // Counts the bytes left in the file, from those not yet taken on.
  int64_t SkipToEnd();

  FileBytes file_;
  SourceFormat format_;
  std::unique_ptr<char[]> input_;
  const char* inputNext_ = nullptr;  // the compressed bytes not yet taken
  size_t inputLeft_ = 0;
  int64_t textBytes_ = 0;  // decoded so far
  bool inMember_ = false;
  // The output was full when the decoder last ran: it may hold more text.
  bool outputPending_ = false;
  bool ended_ = false;
  bool endAfterMember_ = false;  // byte 26 ended the text
  int64_t ignoredBytes_ = 0;
  std::exception_ptr failure_;
};

// The memory this process may still use, by its address-space limit and the
// machine's memory, whichever is less.
uint64_t MemoryAllowance();

// 1536 MiB as "1,536 MiB", rounded up.
std::string MebibytesText(uint64_t bytes);

}  // namespace quillon
