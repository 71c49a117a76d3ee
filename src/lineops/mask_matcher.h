#pragma once

#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lineops/text_lines.h"

namespace quillon {

class LiteralScanner;
class WildcardMask;
class WildcardText;

struct MatchSettings {
  bool useSubstring = true;  // substring test, else wildcard test
  bool unicodeMode = false;  // masks as typed (UTF-8), else converted to Windows-1252
};

enum class MatchPolicy {
  AllMatches,  // every matching mask of a line, in list order
  FirstMatch,  // only the first matching mask of a line in list order
  AnyMatch,    // one matching mask of a line, not necessarily the first
};

// Which masks matched each line of a run of lines.
class LineMatches {
 public:
  // Indices (from 0) of the matching masks of line i, ascending.
  std::span<const uint32_t> ForLine(size_t i) const {
    return {masks_.data() + offsets_[i], masks_.data() + offsets_[i + 1]};
  }
  // Lines whose answers are known. When it is less than the number of lines
  // asked for, either testing line `known()` raised `error()` (an invalid
  // mask), or, with no error, the answers of all lines would have been more
  // than the matcher was asked to hold.
  size_t known() const { return offsets_.size() - 1; }
  const std::exception_ptr& error() const { return error_; }
  // Answers given, over all known lines.
  size_t matchCount() const { return masks_.size(); }

  // Adds the answers of the lines that follow the lines of this run, whose
  // answers must all be known.
  void Append(const LineMatches& later) {
    const uint32_t base = offsets_.back();
    for (size_t i = 1; i < later.offsets_.size(); ++i) offsets_.push_back(base + later.offsets_[i]);
    masks_.insert(masks_.end(), later.masks_.begin(), later.masks_.end());
    error_ = later.error_;
  }

  // No line answered; the memory is kept for the next run.
  void Reset() {
    offsets_.assign(1, 0);
    masks_.clear();
    error_ = nullptr;
  }

 private:
  friend class MaskMatcher;
  std::vector<uint32_t> offsets_{0};
  std::vector<uint32_t> masks_;
  std::exception_ptr error_;
};

// Tests lines against the masks of one pass. Each mask is prepared once per
// matching mode, when that mode is first used, and every answer is the same as
// testing the line against the mask as typed.
class MaskMatcher {
 public:
  explicit MaskMatcher(TextLines masks);
  explicit MaskMatcher(const std::vector<std::string>& masks) : MaskMatcher(TextLines(masks)) {}
  // A matcher of the same masks for another thread, the list not copied.
  struct SameMasks {};
  MaskMatcher(SameMasks, const MaskMatcher& other);
  ~MaskMatcher();
  MaskMatcher(const MaskMatcher&) = delete;
  MaskMatcher& operator=(const MaskMatcher&) = delete;

  size_t size() const { return masks_->size(); }
  std::string_view mask(size_t i) const { return (*masks_)[i]; }

  // Takes the substring scanner that `owner` prepared for `settings` (and
  // prepares it there first), where one scanner can serve two threads at
  // once, instead of preparing one of its own: a long list is prepared and
  // held once. Called while neither matcher is matching; does nothing for
  // wildcards, or once this matcher has its own forms for `settings`.
  void ShareScanner(MaskMatcher& owner, MatchSettings settings);

  // Does `line` match mask i? Throws InvalidMaskError for a wildcard mask with
  // an invalid character set.
  bool MatchLine(std::string_view line, size_t i, MatchSettings settings);

  // Tests every line against the masks [0, limit) in list order. `lines` must
  // lie in memory in order, each after the previous one, with no line in
  // between (as the source reader hands them out). With FirstMatch (and
  // AnyMatch) the testing of a line stops at its first match, so a later
  // invalid mask is not reached; AnyMatch may answer another mask than the
  // first where that is faster to find.
  //
  // With AllMatches a line can have up to `limit` answers: when those of all
  // lines would be more than maxMatches, only the first lines are answered,
  // with no more than maxMatches + limit answers in all, and out.known() tells
  // how many lines that is (at least one). Running out of memory throws
  // CommandError.
  void MatchLines(std::span<const std::string_view> lines, size_t limit, MatchPolicy policy,
                  MatchSettings settings, LineMatches& out,
                  size_t maxMatches = std::numeric_limits<size_t>::max());

 private:
  struct ModeForms;
  ModeForms& Forms(MatchSettings settings);
  void MatchSubstrings(std::span<const std::string_view> lines, size_t limit, MatchPolicy policy,
                       ModeForms& forms, size_t maxMatches, LineMatches& out);
  void MatchWildcards(std::span<const std::string_view> lines, size_t limit, MatchPolicy policy,
                      ModeForms& forms, size_t maxMatches, LineMatches& out);

  std::shared_ptr<const TextLines> masks_;
  std::unique_ptr<ModeForms> forms_[4];  // by (useSubstring, unicodeMode)
  std::unique_ptr<WildcardText> text_;
  std::vector<uint32_t> scratch_;
  std::vector<uint64_t> pairs_;      // (line, mask) of every match, in order
  std::vector<uint8_t> full_lines_;  // wildcard lines that are tested against every mask
};

}  // namespace quillon
