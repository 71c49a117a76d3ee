/*
 * Runs the decoding loop that the compressed formats share. Read passes through DecodeText, which
 * has NextMember find and ready a member, feeds the format's Decode from one input block, and goes
 * on until the output is full or the text ends. MoreInput refills that block and Take moves past
 * what was used. Errors are thrown from inside the loop, and Read holds them back when the same
 * call has already produced text.
 */
#include "engine/source/compressed_source.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "lineops/errors.h"

namespace quillon {

namespace {

// 12345678 as "12,345,678".
std::string GroupedDigits(int64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits is left, but not straight after a minus sign:
    // -123456 becomes -123,456.
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// Enough to tell every format's magic.
constexpr size_t kMagicLook = 6;

}  // namespace

uint64_t MemoryAllowance() {
  uint64_t allowance = UINT64_MAX;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a value it cannot tell; the allowance then stays unbounded unless the
  // address-space limit sets one.
  if (pages > 0 && pageSize > 0) {
    allowance = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  }
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    allowance = std::min<uint64_t>(allowance, limit.rlim_cur);
  }
  return allowance;
}

std::string MebibytesText(uint64_t bytes) {
  constexpr uint64_t kMebibyte = uint64_t{1} << 20;
  return GroupedDigits(static_cast<int64_t>((bytes + kMebibyte - 1) / kMebibyte)) + " MiB";
}

CompressedSource::CompressedSource(FileBytes file, SourceFormat format)
    : file_(std::move(file)),
      format_(format),
      input_(std::make_unique_for_overwrite<char[]>(kInputBlock)) {
  inputNext_ = input_.get();
}

size_t CompressedSource::Read(char* out, size_t size) {
  if (failure_) std::rethrow_exception(failure_);
  const int64_t before = textBytes_;
  try {
    return DecodeText(out, size);
  } catch (const CommandError&) {
    // With no text from this call the error goes out at once. Otherwise the caller gets the count
    // of what was written to `out`, and the stored error is thrown by the next call.
    if (textBytes_ == before) throw;
    failure_ = std::current_exception();
    return static_cast<size_t>(textBytes_ - before);
  }
}

void CompressedSource::CheckRestOfMember() {
  if (failure_) std::rethrow_exception(failure_);
  endAfterMember_ = true;
  // Between members there is nothing left to check, so the text ends here and the bytes that
  // follow are not looked at.
  if (!inMember_) {
    ended_ = true;
    return;
  }
  const auto scratch = std::make_unique_for_overwrite<char[]>(kInputBlock);
  // DecodeText is called directly, so damage is thrown from here and not held for a later read.
  // The loop stops because endAfterMember_ ends the text with this member.
  while (DecodeText(scratch.get(), kInputBlock) > 0) {
  }
}

size_t CompressedSource::DecodeText(char* out, size_t size) {
  size_t given = 0;
  while (given < size && !ended_) {
    if (!inMember_) {
      // Text decoded already is handed out before the bytes after the last
      // member are counted: they are read to the end of the input, which a
      // pipe may never reach, and the lines before them must not wait for it.
      if (given > 0 && !StartsMember(format_, InputAhead(kMagicLook))) break;
      if (!NextMember()) {
        ended_ = true;
        break;
      }
    }
    // A full output may leave text inside the decoder: take it before more input.
    if (inputLeft_ == 0 && !outputPending_ && !MoreInput()) CutShort();
    const bool pendingBefore = outputPending_;
    const Step step = Decode({inputNext_, inputLeft_}, out + given, size - given);
    Take(step.taken);
    // The text is counted before the damage is reported, so that Read sees it and the message
    // includes it.
    given += step.given;
    textBytes_ += static_cast<int64_t>(step.given);
    if (step.damage != nullptr) Damaged(step.damage);
    if (step.memberEnded) {
      inMember_ = false;
      outputPending_ = false;  // a finished member has given out all its text
      if (endAfterMember_) ended_ = true;
      continue;
    }
    outputPending_ = step.filled;
    // No progress means that the decoder needs more input. After a full output it may only mean
    // that no text was left inside, so the next turn decides, with outputPending_ now cleared.
    if (step.taken == 0 && step.given == 0 && !pendingBefore && !MoreInput()) {
      // MoreInput also fails when the block is full: a decoder that can do nothing with 128 KiB
      // has bad data, not a file that ends early.
      if (inputLeft_ == kInputBlock) Damaged("the data cannot be decompressed");
      CutShort();
    }
  }
  return given;
}

bool CompressedSource::NextMember() {
  if (endAfterMember_) return false;
  std::string_view ahead = InputAhead(kMagicLook);
  if (ahead.empty()) return false;
  if (!StartsMember(format_, ahead)) {
    // Zero bytes: after gzip members, padding that zcat ignores at the end;
    // between and after xz streams, stream padding in steps of four.
    int64_t zeros = 0;
    if (format_ == SourceFormat::Gzip || format_ == SourceFormat::Xz) {
      for (; !ahead.empty() && ahead.front() == '\0'; ahead = InputAhead(kMagicLook)) {
        const size_t run = ahead.find_first_not_of('\0');
        const size_t count = run == std::string_view::npos ? ahead.size() : run;
        Take(count);
        zeros += static_cast<int64_t>(count);
      }
    }
    const bool padding = format_ == SourceFormat::Gzip || zeros % 4 == 0;
    if (ahead.empty() && padding) return false;
    // Only xz goes on after zeros: 8 of them and then the magic start another stream. After 6
    // zeros, or zeros between gzip members, everything from the first zero on is counted as
    // ignored.
    if (ahead.empty() || format_ != SourceFormat::Xz || !padding || !StartsMember(format_, ahead)) {
      ignoredBytes_ = zeros + SkipToEnd();
      return false;
    }
  }
  StartMember(InputAhead(kHeaderLook));
  inMember_ = true;
  return true;
}

std::string_view CompressedSource::InputAhead(size_t size) {
  // One read may bring fewer bytes than asked for, hence the loop.
  while (inputLeft_ < size && MoreInput()) {
  }
  return {inputNext_, inputLeft_};
}

void CompressedSource::Take(size_t size) {
  inputNext_ += size;
  inputLeft_ -= size;
}

bool CompressedSource::MoreInput() {
  if (inputLeft_ == kInputBlock) return false;
  if (inputNext_ != input_.get()) {
    // Moving the untaken bytes to the front makes room behind them. Views from an earlier
    // InputAhead point into this block and must not be used afterwards.
    std::memmove(input_.get(), inputNext_, inputLeft_);
    inputNext_ = input_.get();
  }
  const size_t got = file_.Read(input_.get() + inputLeft_, kInputBlock - inputLeft_);
  inputLeft_ += got;
  return got > 0;
}

int64_t CompressedSource::SkipToEnd() {
  auto skipped = static_cast<int64_t>(inputLeft_);
  Take(inputLeft_);
  while (MoreInput()) {
    skipped += static_cast<int64_t>(inputLeft_);
    Take(inputLeft_);
  }
  return skipped;
}

void CompressedSource::CutShort() const {
  Damaged("the data end in the middle");
}

void CompressedSource::Damaged(const std::string& reason) const {
  throw CompressedDataError("The source file \"" + file_.path() + "\" is not valid " +
                            FormatName(format_) + " data after " + GroupedDigits(textBytes_) +
                            " bytes of text: " + reason);
}

void CompressedSource::CannotRead(const std::string& rest) const {
  throw CompressedDataError("The source file \"" + file_.path() + "\" " + rest);
}

}  // namespace quillon
