#include "engine/pass/matched_run.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "lineops/errors.h"

namespace quillon {

MatchedRun::MatchedRun(MaskMatcher& matcher, size_t limit, MatchPolicy policy)
    : matcher_(matcher),
      second_(MaskMatcher::SameMasks{}, matcher),
      limit_(limit),
      policy_(policy) {}

void MatchedRun::Prepare(std::span<const std::string_view> lines, const LiveSettings& live) {
  settings_ = MatchSettings{live.useSubstring, live.unicodeMode};
  lines_ = lines;
  begin_ = 0;
  end_ = 0;
  matches_.Reset();
}

void MatchedRun::MatchPieceFrom(size_t first) {
  // The piece before stopped at this line because an invalid mask was reached.
  if (first == end_ && matches_.error()) std::rethrow_exception(matches_.error());
  std::span<const std::string_view> piece = lines_.subspan(first);
  if (piece.size() > pieceLines_) piece = piece.first(pieceLines_);
  try {
    if (piece.size() < kLinesWorthSplitting) {
      matcher_.MatchLines(piece, limit_, policy_, settings_, matches_, kMaxMatches);
    } else {
      const size_t half = piece.size() / 2;
      second_.ShareScanner(matcher_, settings_);
      RunBothHalves(
          helper_,
          [&] {
            matcher_.MatchLines(piece.first(half), limit_, policy_, settings_, matches_,
                                kMaxMatches / 2);
          },
          [&] {
            second_.MatchLines(piece.subspan(half), limit_, policy_, settings_, later_,
                               kMaxMatches / 2);
          });
      if (matches_.known() == half) matches_.Append(later_);
    }
  } catch (const std::bad_alloc&) {
    throw NotEnoughMemory("the matches of the masks");
  }
  begin_ = first;
  end_ = first + matches_.known();
  if (end_ == first) std::rethrow_exception(matches_.error());

  // The next piece: as many lines as should give half the answers a piece may
  // hold, at the density of this one; all lines while matches are sparse, so
  // that the scanner sees long runs (it judges its engine by them).
  const size_t found = matches_.matchCount();
  pieceLines_ = found == 0 ? std::numeric_limits<size_t>::max()
                           : std::max<size_t>(1, (end_ - first) * (kMaxMatches / 2) / found);
}

}  // namespace quillon
