#pragma once

#include <memory>
#include <random>

#include "engine/output_buffers.h"
#include "engine/pass_loop.h"
#include "lineops/mask_matcher.h"
#include "lineops/prepare_rule.h"

namespace quillon {

enum class SplitMethod : uint8_t;

// The routing step of a split method: decides the target of every line and
// adds the line (or the text made from it) to that target's buffer.
std::unique_ptr<LineSink> MakeRouter(SplitMethod method, OutputBuffers& buffers,
                                     MaskMatcher& matcher, std::mt19937& random,
                                     const PrepareRule& rule, int32_t hashHalfLength);

// Hands out the answers of the mask matcher for a run of lines, computed for
// the whole run at once; an invalid mask is raised when its line comes up.
class MatchedRun {
 public:
  MatchedRun(MaskMatcher& matcher, size_t limit, MatchPolicy policy)
      : matcher_(matcher), limit_(limit), policy_(policy) {}

  void Prepare(std::span<const std::string_view> lines, const LiveSettings& live) {
    matcher_.MatchLines(lines, limit_, policy_, MatchSettings{live.useSubstring, live.unicodeMode},
                        matches_);
  }
  std::span<const uint32_t> ForLine(size_t index) const {
    if (index >= matches_.known()) std::rethrow_exception(matches_.error());
    return matches_.ForLine(index);
  }

 private:
  MaskMatcher& matcher_;
  size_t limit_;
  MatchPolicy policy_;
  LineMatches matches_;
};

}  // namespace quillon
