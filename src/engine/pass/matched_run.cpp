#include "engine/pass/matched_run.h"

#include <algorithm>
#include <exception>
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
      chunkMatches_(kMostChunks) {}

MatchedRun::~MatchedRun() {
  Release();
}

void MatchedRun::Prepare(std::span<const std::string_view> lines, const LiveSettings& live) {
  EndPiece();
  chunks_ = 0;
  settings_ = MatchSettings{live.useSubstring, live.unicodeMode};
  lines_ = lines;
  begin_ = 0;
  end_ = 0;
  matches_.Reset();
}

void MatchedRun::Release() noexcept {
  try {
    EndPiece();
  } catch (...) {  // the lines are left: what the second thread met there no longer counts
  }
  chunks_ = 0;
  begin_ = 0;
  end_ = 0;
}

void MatchedRun::MoveTo(size_t index) {
  if (chunks_ != 0 && index == end_) {
    const bool whole = end_ - begin_ == ChunkLines(chunk_).size();
    if (whole && chunk_ + 1 < chunks_) {
      WaitForChunk(chunk_ + 1);
      ++chunk_;
      std::swap(matches_, chunkMatches_[chunk_]);
      begin_ = end_;
      end_ = begin_ + matches_.known();
      pieceMatches_ += matches_.matchCount();
      if (end_ > begin_) return;
    }
    // The piece stopped at this line because an invalid mask was reached.
    if (end_ - begin_ < ChunkLines(chunk_).size() && matches_.error()) {
      EndPiece();
      std::rethrow_exception(matches_.error());
    }
  }
  EndPiece();
  if (chunks_ != 0) {
    // The next piece: as many lines as should give half the answers a piece
    // may hold, at the density of this one; all lines while matches are
    // sparse, so that the scanner sees long runs (it judges its engine by them).
    pieceLines_ =
        pieceMatches_ == 0
            ? std::numeric_limits<size_t>::max()
            : std::max<size_t>(1, (end_ - pieceFirst_) * (kMaxMatches / 2) / pieceMatches_);
  }
  StartPiece(index);
}

void MatchedRun::StartPiece(size_t first) {
  piece_ = lines_.subspan(first);
  if (piece_.size() > pieceLines_) piece_ = piece_.first(pieceLines_);
  pieceFirst_ = first;
  chunks_ = piece_.size() < kLinesWorthSplitting ? 1 : ChunkCount(piece_.size());
  chunk_ = 0;
  for (size_t i = 0; i < chunks_; ++i) states_[i].store(kWaiting, std::memory_order_relaxed);
  nextChunk_.store(0, std::memory_order_relaxed);
  neededChunks_.store(chunks_, std::memory_order_relaxed);
  if (chunks_ > 1) {
    second_.ShareScanner(matcher_, settings_);
    helper_.Start([this] { TakeChunks(); });
    helperStarted_ = true;
  }
  WaitForChunk(0);
  std::swap(matches_, chunkMatches_[0]);
  begin_ = first;
  end_ = first + matches_.known();
  pieceMatches_ = matches_.matchCount();
  if (end_ == first) {
    EndPiece();
    std::rethrow_exception(matches_.error());
  }
}

void MatchedRun::EndPiece() {
  if (!helperStarted_) return;
  helperStarted_ = false;
  neededChunks_.store(0, std::memory_order_relaxed);
  helper_.Finish();
}

// Matches the next chunk not yet taken until `chunk` is matched, or waits
// for the second thread to finish it.
void MatchedRun::WaitForChunk(size_t chunk) {
  for (;;) {
    const int state = states_[chunk].load(std::memory_order_acquire);
    if (state == kMatched) return;
    if (state == kFailed) {
      EndPiece();  // passes on what the second thread threw
      MatchChunk(matcher_, chunk);
      return;
    }
    const size_t next = nextChunk_.fetch_add(1, std::memory_order_relaxed);
    if (next < chunks_) {
      try {
        MatchChunk(matcher_, next);
      } catch (...) {
        Release();
        throw;
      }
      states_[next].store(kMatched, std::memory_order_relaxed);
      continue;
    }
    std::unique_lock lock(settledMutex_);
    settled_.wait(lock, [&] { return states_[chunk].load(std::memory_order_acquire) != state; });
  }
}

void MatchedRun::MatchChunk(MaskMatcher& matcher, size_t chunk) {
  const std::span<const std::string_view> lines = ChunkLines(chunk);
  try {
    matcher.MatchLines(lines, limit_, policy_, settings_, chunkMatches_[chunk],
                       kMaxMatches / chunks_);
  } catch (const std::bad_alloc&) {
    throw NotEnoughMemory("the matches of the masks");
  }
  if (chunkMatches_[chunk].known() == lines.size()) return;
  // The chunks after this one are dropped: the piece ends in it.
  size_t needed = neededChunks_.load(std::memory_order_relaxed);
  while (chunk + 1 < needed && !neededChunks_.compare_exchange_weak(needed, chunk + 1)) {
    // `needed` now holds what another chunk set
  }
}

void MatchedRun::TakeChunks() {
  for (size_t chunk = nextChunk_.fetch_add(1, std::memory_order_relaxed); chunk < chunks_;
       chunk = nextChunk_.fetch_add(1, std::memory_order_relaxed)) {
    // A chunk left is matched by the other thread if it turns out to be needed.
    ChunkState state = kFailed;
    try {
      if (chunk < neededChunks_.load(std::memory_order_relaxed)) {
        MatchChunk(second_, chunk);
        state = kMatched;
      }
    } catch (...) {
      Settle(chunk, kFailed);
      throw;
    }
    Settle(chunk, state);
  }
}

void MatchedRun::Settle(size_t chunk, ChunkState state) {
  {
    // Set under the lock, so that a thread that found the chunk waiting is
    // already asleep on the condition when it is told.
    std::lock_guard lock(settledMutex_);
    states_[chunk].store(state, std::memory_order_release);
  }
  settled_.notify_one();
}

std::span<const std::string_view> MatchedRun::ChunkLines(size_t chunk) const {
  const size_t from = ChunkStart(chunk, chunks_, piece_.size());
  return piece_.subspan(from, ChunkStart(chunk + 1, chunks_, piece_.size()) - from);
}

}  // namespace quillon
