#pragma once

#include <memory>

#include "engine/command_table.h"
#include "engine/output/output_buffers.h"
#include "engine/pass/matched_run.h"
#include "engine/pass/pass_loop.h"
#include "lineops/mask_matcher.h"
#include "lineops/mersenne_twister.h"
#include "lineops/prepare_rule.h"

namespace quillon {

enum class SplitMethod : uint8_t;
struct PassParameters;

// What the router of a split pass may use; each router takes what it needs.
struct RouterInputs {
  SplitMethod method;
  OutputBuffers& buffers;
  MaskMatcher* matcher;  // null for the commands that use no masks
  MersenneTwister& random;
  const PrepareRule& rule;
  const PassParameters& parameters;
};

// The routing step of a split command: decides the target of every line and
// adds the line (or the text made from it) to that target's buffer.
std::unique_ptr<LineSink> MakeRandomRouter(const RouterInputs& inputs);
std::unique_ptr<LineSink> MakeMaskRouter(const RouterInputs& inputs);
std::unique_ptr<LineSink> MakePrepareRouter(const RouterInputs& inputs);
std::unique_ptr<LineSink> MakeMd5Router(const RouterInputs& inputs);
std::unique_ptr<LineSink> MakeSaltedHashRouter(const RouterInputs& inputs);

// What the mask methods need to know of a line: every mask it matches (many),
// its first (single), or only whether it matches one (black and white).
inline MatchPolicy MatchPolicyOf(SplitMethod method) {
  switch (method) {
    case SplitMethod::MasksMany:
      return MatchPolicy::AllMatches;
    case SplitMethod::BlackAndWhite:
      return MatchPolicy::AnyMatch;
    default:
      return MatchPolicy::FirstMatch;
  }
}

// Where the mask methods put a line, given the masks it matched (from 0):
// `add(0)` when it matched none, else `add(1)` once when all matches go to one
// target (black and white), else `add(i + 1)` for each matched mask i.
template <typename Add>
inline void ForMaskTargets(std::span<const uint32_t> matched, bool oneTarget, Add&& add) {
  if (oneTarget) {
    // One call whatever the answer: lines that match and lines that do not
    // come in no order a branch could learn.
    add(matched.empty() ? 0 : 1);
  } else if (matched.empty()) {
    add(0);
  } else {
    for (const uint32_t mask : matched) add(mask + 1);
  }
}

}  // namespace quillon
