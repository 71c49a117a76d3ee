#pragma once

#include <limits>
#include <memory>
#include <random>

#include "engine/helper_thread.h"
#include "engine/output_buffers.h"
#include "engine/pass_loop.h"
#include "lineops/mask_matcher.h"
#include "lineops/prepare_rule.h"

namespace quillon {

enum class SplitMethod : uint8_t;
struct PassParameters;

// What the router of a split pass may use; each router takes what it needs.
struct RouterInputs {
  SplitMethod method;
  OutputBuffers& buffers;
  MaskMatcher* matcher;  // null for the commands that use no masks
  std::mt19937& random;
  const PrepareRule& rule;
  const PassParameters& parameters;
};

// The routing step of a split command: decides the target of every line and
// adds the line (or the text made from it) to that target's buffer.
using RouterMaker = std::unique_ptr<LineSink> (*)(const RouterInputs& inputs);
std::unique_ptr<LineSink> MakeRandomRouter(const RouterInputs& inputs);
std::unique_ptr<LineSink> MakeMaskRouter(const RouterInputs& inputs);
std::unique_ptr<LineSink> MakePrepareRouter(const RouterInputs& inputs);
std::unique_ptr<LineSink> MakeMd5Router(const RouterInputs& inputs);
std::unique_ptr<LineSink> MakeSaltedHashRouter(const RouterInputs& inputs);

// Where the mask methods put a line, given the masks it matched (from 0):
// `add(0)` when it matched none, else `add(1)` once when all matches go to one
// target (black and white), else `add(i + 1)` for each matched mask i.
template <typename Add>
inline void ForMaskTargets(std::span<const uint32_t> matched, bool oneTarget, Add&& add) {
  if (matched.empty()) {
    add(0);
  } else if (oneTarget) {
    add(1);
  } else {
    for (const uint32_t mask : matched) add(mask + 1);
  }
}

// Hands out the answers of the mask matcher for a run of lines, computed a
// piece of the run at a time, half of each piece on a second thread; an
// invalid mask is raised when its line comes up. A piece is the whole run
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

  MaskMatcher& matcher_;
  MaskMatcher second_;  // the helper's own: prepared masks hold scratch space per thread
  size_t limit_;
  MatchPolicy policy_;
  MatchSettings settings_;
  std::span<const std::string_view> lines_;
  size_t begin_ = 0;  // matches_ holds the answers of lines_[begin_, end_)
  size_t end_ = 0;
  size_t pieceLines_ = std::numeric_limits<size_t>::max();
  LineMatches matches_;
  LineMatches later_;
  HelperThread helper_;
};

}  // namespace quillon
