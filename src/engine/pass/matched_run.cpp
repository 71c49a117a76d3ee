#include "engine/pass/matched_run.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "lineops/errors.h"

namespace quillon {

MatchedRun::MatchedRun(MaskMatcher& matcher, size_t limit, MatchPolicy policy)
    : matcher_(matcher),
      second_(MaskMatcher::SameMasks{}, matcher),
      limit_(limit),
      policy_(policy),
      chunks_(kMostChunks) {}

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
      MatchChunks(piece);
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

void MatchedRun::MatchChunks(std::span<const std::string_view> piece) {
  const size_t count = ChunkCount(piece.size());
  auto chunk = [&](size_t i) {
    const size_t from = ChunkStart(i, count, piece.size());
    return piece.subspan(from, ChunkStart(i + 1, count, piece.size()) - from);
  };
  second_.ShareScanner(matcher_, settings_);
  ShareChunks(helper_, count, [&](size_t i, int worker) {
    MaskMatcher& matcher = worker == 0 ? matcher_ : second_;
    const std::span<const std::string_view> lines = chunk(i);
    matcher.MatchLines(lines, limit_, policy_, settings_, chunks_[i], kMaxMatches / count);
    return chunks_[i].known() == lines.size();
  });
  // The answers in line order, up to the first chunk that stopped early;
  // those after it are dropped.
  std::swap(matches_, chunks_[0]);
  for (size_t i = 1; i < count && matches_.known() == ChunkStart(i, count, piece.size()); ++i) {
    matches_.Append(chunks_[i]);
  }
}

}  // namespace quillon
