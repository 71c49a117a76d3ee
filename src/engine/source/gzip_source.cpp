#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/source/compressed_source.h"

namespace quillon {

namespace {

const char* IsalReason(int result) {
  switch (result) {
    case ISAL_INVALID_BLOCK:
      return "invalid block type";
    case ISAL_INVALID_SYMBOL:
      return "invalid code";
    case ISAL_INVALID_LOOKBACK:
      return "invalid distance too far back";
    case ISAL_INCORRECT_CHECKSUM:
      return "incorrect data check";
    default:
      return "the data cannot be decompressed";
  }
}

// The fields of a member's header, in their order; each but the first is
// there only when its flag is set.
enum class HeaderPart { Fixed, ExtraLength, Extra, Name, Comment, HeaderCrc, Done };

// Inflated with ISA-L, several times as fast as zlib on the same data (see
// the benchmark notes). The header is read here, field by field as the bytes
// come, so that it may have any length; ISA-L inflates what follows and checks
// the member's CRC and length.
class GzipSource final : public CompressedSource {
 public:
  explicit GzipSource(FileBytes file) : CompressedSource(std::move(file), SourceFormat::Gzip) {}

 private:
  static constexpr unsigned kHeaderCrc = 2;
  static constexpr unsigned kExtra = 4;
  static constexpr unsigned kName = 8;
  static constexpr unsigned kComment = 16;
  static constexpr unsigned kReservedFlags = 0xe0;

  void StartMember(std::string_view /*ahead*/) override {
    part_ = HeaderPart::Fixed;
    fieldLeft_ = 10;
    fieldTaken_ = 0;
  }

  Step Decode(std::string_view input, char* out, size_t size) override {
    Step step;
    if (part_ != HeaderPart::Done) {
      step.taken = TakeHeader(input);
      if (part_ != HeaderPart::Done) return step;
      input.remove_prefix(step.taken);
    }
    state_.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(input.data()));
    state_.avail_in = static_cast<uint32_t>(std::min<size_t>(input.size(), UINT32_MAX));
    state_.next_out = reinterpret_cast<uint8_t*>(out);
    state_.avail_out = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    const uint32_t inBefore = state_.avail_in;
    const uint32_t outBefore = state_.avail_out;
    const int result = isal_inflate(&state_);
    step.taken += inBefore - state_.avail_in;
    step.given = outBefore - state_.avail_out;
    if (result != ISAL_DECOMP_OK) step.damage = IsalReason(result);
    step.memberEnded = state_.block_state == ISAL_BLOCK_FINISH;
    step.filled = state_.avail_out == 0;
    return step;
  }

  // Takes what it can of the header from `input`; returns how many bytes.
  size_t TakeHeader(std::string_view input) {
    size_t at = 0;
    while (part_ != HeaderPart::Done && at < input.size()) {
      const std::string_view rest = input.substr(at);
      if (part_ == HeaderPart::Name || part_ == HeaderPart::Comment) {
        // Up to and with the NUL that ends it.
        const size_t end = rest.find('\0');
        at += end == std::string_view::npos ? rest.size() : end + 1;
        if (end != std::string_view::npos) NextPart();
        continue;
      }
      const auto count = static_cast<size_t>(std::min<uint64_t>(fieldLeft_, rest.size()));
      if (part_ == HeaderPart::Fixed || part_ == HeaderPart::ExtraLength) {
        std::memcpy(field_ + fieldTaken_, rest.data(), count);
        fieldTaken_ += count;
      }
      at += count;
      fieldLeft_ -= count;
      if (fieldLeft_ == 0) NextPart();
    }
    return at;
  }

  // The field just read is complete: on to the next one the flags ask for.
  void NextPart() {
    if (part_ == HeaderPart::Fixed) {
      if (static_cast<unsigned char>(field_[2]) != 8) Damaged("unknown compression method");
      flags_ = static_cast<unsigned char>(field_[3]);
      if ((flags_ & kReservedFlags) != 0) Damaged("invalid gzip header");
    } else if (part_ == HeaderPart::ExtraLength) {
      fieldLeft_ = static_cast<unsigned char>(field_[0]) |
                   (uint64_t{static_cast<unsigned char>(field_[1])} << 8);
    }
    do {
      part_ = static_cast<HeaderPart>(static_cast<int>(part_) + 1);
      fieldTaken_ = 0;
    } while (part_ != HeaderPart::Done && !Present(part_));
    if (part_ == HeaderPart::Done) {
      isal_inflate_init(&state_);
      state_.crc_flag = ISAL_GZIP_NO_HDR_VER;
    }
  }

  // Whether the header holds `part`, readying the count of its bytes.
  bool Present(HeaderPart part) {
    switch (part) {
      case HeaderPart::ExtraLength:
      case HeaderPart::HeaderCrc: {
        const bool present =
            (flags_ & (part == HeaderPart::ExtraLength ? kExtra : kHeaderCrc)) != 0;
        fieldLeft_ = present ? 2 : 0;
        return present;
      }
      case HeaderPart::Extra:
        return fieldLeft_ > 0;  // its length, when there was one
      case HeaderPart::Name:
        return (flags_ & kName) != 0;
      case HeaderPart::Comment:
        return (flags_ & kComment) != 0;
      case HeaderPart::Fixed:
      case HeaderPart::Done:
        break;
    }
    return true;
  }

  inflate_state state_{};
  HeaderPart part_ = HeaderPart::Done;
  char field_[10] = {};
  size_t fieldTaken_ = 0;
  uint64_t fieldLeft_ = 0;
  unsigned flags_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> OpenGzipSource(FileBytes file) {
  return std::make_unique<GzipSource>(std::move(file));
}

}  // namespace quillon
