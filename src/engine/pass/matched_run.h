#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "engine/live_settings.h"
#include "engine/pass/helper_thread.h"
#include "lineops/mask_matcher.h"

namespace quillon {

// Hands out the answers of the mask matcher for a run of lines, computed a
// piece of the run at a time, the chunks of each piece shared with a second
// thread; an invalid mask is raised when its line comes up. A piece is the whole run
// unless its lines match densely: then pieces hold about kMaxMatches answers,
// so that memory stays bounded however many masks each line matches.
class MatchedRun {
 public:
  MatchedRun(MaskMatcher& matcher, size_t limit, MatchPolicy policy);

  void Prepare(std::span<const std::string_view> lines, const LiveSettings& live);
  // The answers of line `index` of the lines given to Prepare, asked for in order.
  std::span<const uint32_t> ForLine(size_t index) {
    if (index >= end_) MatchPieceFrom(index);
    return matches_.ForLine(index - begin_);
  }

  // Answers held at most for one piece, besides one line's worth: 12 bytes
  // each while they are gathered, 4 once handed out, about 20 MiB in all.
  // With 255 masks that all match every line a piece is still 2,000 lines.
  // 255 masks "a" on 1,000,000 lines "a": peak memory of the pass 2.1 GB
  // when a whole run was gathered at once, 78 MB in pieces.
  static constexpr size_t kMaxMatches = size_t{1} << 20;

 private:
  void MatchPieceFrom(size_t first);
  void MatchChunks(std::span<const std::string_view> piece);

  MaskMatcher& matcher_;
  // The helper's own: a scanner holds scratch space, and only some can be
  // shared (MaskMatcher::ShareScanner).
  MaskMatcher second_;
  size_t limit_;
  MatchPolicy policy_;
  MatchSettings settings_;
  std::span<const std::string_view> lines_;
  size_t begin_ = 0;  // matches_ holds the answers of lines_[begin_, end_)
  size_t end_ = 0;
  size_t pieceLines_ = std::numeric_limits<size_t>::max();
  LineMatches matches_;
  std::vector<LineMatches> chunks_;  // each chunk's answers, kept for their memory
  HelperThread helper_;
};

}  // namespace quillon
