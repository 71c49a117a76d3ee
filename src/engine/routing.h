#pragma once

#include <memory>
#include <random>

#include "engine/helper_thread.h"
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
// the whole run at once, half of it on a second thread; an invalid mask is
// raised when its line comes up.
class MatchedRun {
 public:
  MatchedRun(MaskMatcher& matcher, size_t limit, MatchPolicy policy);

  void Prepare(std::span<const std::string_view> lines, const LiveSettings& live);
  std::span<const uint32_t> ForLine(size_t index) const {
    if (index >= matches_.known()) std::rethrow_exception(matches_.error());
    return matches_.ForLine(index);
  }

 private:
  MaskMatcher& matcher_;
  MaskMatcher second_;  // the helper's own: prepared masks hold scratch space per thread
  size_t limit_;
  MatchPolicy policy_;
  LineMatches matches_;
  LineMatches later_;
  HelperThread helper_;
};

}  // namespace quillon
