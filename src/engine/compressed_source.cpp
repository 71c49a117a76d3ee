/*
 * Buffers compressed input for the decoders and delays their errors. Read runs the derived Decode,
 * which pulls bytes through FillInput or MoreInput and reports bad data through Damaged or
 * CutShort.
 */
#include "engine/compressed_source.h"

#include <cstring>
#include <string>

#include "lineops/errors.h"

namespace quillon {

namespace {

// 12345678 as "12,345,678".
std::string GroupedDigits(int64_t n) {
  std::string digits = std::to_string(n);
  // 1234567 gets a comma at 4, then at 1: 1,234,567. Working from the right keeps the remaining
  // positions valid.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<size_t>(at), ",");
  }
  return digits;
}

}  // namespace

CompressedSource::CompressedSource(FileBytes file, const char* format)
    : file_(std::move(file)),
      format_(format),
      input_(std::make_unique<unsigned char[]>(kInputBlock)) {}

size_t CompressedSource::Read(char* out, size_t size) {
  if (failure_) std::rethrow_exception(failure_);
  const int64_t before = textBytes_;
  try {
    return Decode(out, size);
  } catch (const CommandError&) {
    // With no text gained in this call there is nothing to deliver, so the error goes out at once;
    // otherwise it is kept and rethrown on every later read.
    if (textBytes_ == before) throw;
    failure_ = std::current_exception();
    return static_cast<size_t>(textBytes_ - before);
  }
}

bool CompressedSource::FillInput() {
  if (inputLeft_ > 0) return true;
  inputLeft_ = file_.Read(reinterpret_cast<char*>(input_.get()), kInputBlock);
  inputNext_ = input_.get();
  return inputLeft_ > 0;
}

bool CompressedSource::MoreInput() {
  if (inputLeft_ == kInputBlock) return false;
  // The bytes move within one block, so the ranges can overlap, which memcpy does not allow.
  std::memmove(input_.get(), inputNext_, inputLeft_);
  inputNext_ = input_.get();
  const size_t got =
      file_.Read(reinterpret_cast<char*>(input_.get()) + inputLeft_, kInputBlock - inputLeft_);
  inputLeft_ += got;
  return got > 0;
}

void CompressedSource::CutShort() const {
  Damaged("the data end in the middle");
}

void CompressedSource::Damaged(const std::string& reason) const {
  throw CommandError("The source file \"" + file_.path() + "\" is not valid " + format_ +
                     " data after " + GroupedDigits(textBytes_) + " bytes of text: " + reason);
}

}  // namespace quillon
