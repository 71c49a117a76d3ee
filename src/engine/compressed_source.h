#pragma once

#include <exception>
#include <memory>
#include <string>

#include "engine/byte_source.h"

namespace quillon {

// What the decompressing readers share: the compressed bytes taken in block by
// block, the count of text bytes given out, and the message of damaged data.
class CompressedSource : public ByteSource {
 public:
  CompressedSource(FileBytes file, const char* format);

  int64_t FileBytesRead() const override { return file_.BytesRead(); }
  // The text decoded before damaged data is given out first; the error comes
  // with the next read, so that the whole lines before it are not lost.
  size_t Read(char* out, size_t size) final;

 protected:
  // 128 KiB: large enough that reading costs little beside decoding.
  static constexpr size_t kInputBlock = size_t{128} << 10;

  // Decodes up to `size` bytes, adding each piece to `textBytes_` as it comes.
  virtual size_t Decode(char* out, size_t size) = 0;

  // Reads more compressed bytes into the input block once it is used up;
  // false at the end of the file.
  bool FillInput();
  // Keeps the bytes not yet taken, at the front of the input block, and reads
  // more after them; false when the block is full or the file at its end.
  bool MoreInput();
  // The end of the file in the middle of a member or frame.
  [[noreturn]] void CutShort() const;
  // "The source file "PATH" is not valid FORMAT data after N bytes of text: REASON"
  [[noreturn]] void Damaged(const std::string& reason) const;

  // The compressed bytes not yet taken by the decoder.
  const unsigned char* inputNext_ = nullptr;
  size_t inputLeft_ = 0;
  int64_t textBytes_ = 0;  // given out so far

 private:
  FileBytes file_;
  const char* format_;
  std::unique_ptr<unsigned char[]> input_;
  std::exception_ptr failure_;
};

}  // namespace quillon
