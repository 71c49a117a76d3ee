#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class LiteralScanner;
class WildcardMask;

// What a line must hold for a wildcard mask to match it, read from the mask's elements.
//
// Every element but `*` takes exactly one character, so a run of plain characters and sets
// between two `*` must appear as consecutive characters of a matching line. Where these are
// ASCII, the line holds them as plain ASCII bytes, up to letter case: the only characters
// that upper-case to ASCII from outside it are dotless i (to I) and long s (to S), and lines
// that hold one of them are tested in full (see HasCharUpperCasedToAscii). A set of a few
// ASCII members stands for one literal per member, so a window of the run gives at most
// kMaxLiterals literals, all of the same length.
struct MaskPlan {
  enum class Kind : uint8_t {
    kEveryLine,   // only `*`: matches every line
    kEveryTest,   // no usable literal: tested on every line
    kConfirm,     // a line holding a literal is tested
    kContains,    // `*LITERAL*`: holding a literal is the answer
    kStartsWith,  // `LITERAL*`: a literal at the line's start is the answer
    kEndsWith,    // `*LITERAL`: a literal at the line's end is the answer
    kEquals,      // `LITERAL`: a literal that is the whole line is the answer
  };
  static constexpr size_t kMaxLiterals = 16;

  Kind kind = Kind::kEveryTest;
  std::vector<std::string> literals;  // upper-cased ASCII, all of one length
};

MaskPlan PlanMask(const WildcardMask& mask);

// Does the text hold a character whose upper case is ASCII while it is not?
bool HasCharUpperCasedToAscii(std::string_view text);

// Upper-cases the ASCII letters of `in` into out[0, in.size()); returns whether `in` holds a
// byte 0x80 or above.
bool AsciiUpperCopy(std::string_view in, char* out);

// The masks of one pass and mode, planned once, and the scanner over all their literals.
class WildcardFilter {
 public:
  explicit WildcardFilter(const std::vector<WildcardMask>& masks);
  ~WildcardFilter();
  WildcardFilter(const WildcardFilter&) = delete;
  WildcardFilter& operator=(const WildcardFilter&) = delete;

  MaskPlan::Kind KindOf(size_t mask) const { return kinds_[mask]; }
  // The masks that are tested on every line, ascending.
  std::span<const uint32_t> Unfiltered() const { return unfiltered_; }

  // For lines lying in memory in order, finds every (line, mask) with mask < limit that the
  // mask's plan leaves open: appended to `pairs` as line << 32 | mask, ascending, once each.
  // Sets full[i] for the lines that must be tested against every mask: all of them when the
  // pairs would be more than kMaxPairs. With first_only, only the first match of a line is
  // wanted: first_answer[i] is the first mask whose answer the scan alone gives for line i
  // (kNoMask when none), and pairs are left out for that mask and the masks after it.
  static constexpr size_t kMaxPairs = size_t{1} << 22;
  static constexpr uint32_t kNoMask = UINT32_MAX;
  void Candidates(std::span<const std::string_view> lines, size_t limit, bool first_only,
                  std::vector<uint64_t>& pairs, std::vector<uint8_t>& full,
                  std::vector<uint32_t>& first_answer);

 private:
  void SortPairs(std::vector<uint64_t>& pairs, size_t first, size_t lines);

  std::vector<MaskPlan::Kind> kinds_;
  std::vector<uint32_t> unfiltered_;
  std::unique_ptr<LiteralScanner> scanner_;  // null when no mask has a literal
  std::vector<uint32_t> literal_length_;
  std::vector<uint32_t> literal_masks_begin_;  // masks of literal l: [begin[l], begin[l + 1])
  std::vector<uint32_t> literal_masks_;        // ascending for each literal
  std::vector<uint64_t> stamps_;               // per mask: call << 32 | line + 1 of its last pair
  uint64_t call_ = 0;
  std::string folded_;
  std::vector<uint32_t> line_counts_;  // for SortPairs
  std::vector<uint64_t> sorted_;
};

}  // namespace quillon
