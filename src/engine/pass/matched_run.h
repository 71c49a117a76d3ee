#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "engine/live_settings.h"
#include "engine/pass/helper_thread.h"
#include "lineops/mask_matcher.h"

namespace quillon {

// Hands out the answers of the mask matcher for a run of lines, computed a
// piece of the run at a time; an invalid mask is raised when its line comes
// up. A piece is the whole run unless its lines match densely: then pieces
// hold about kMaxMatches answers, so that memory stays bounded however many
// masks each line matches.
//
// A piece is cut into chunks that this thread and a second one take in turn.
// The second goes on taking chunks while this one routes the lines of those
// already matched, and this one matches the next chunk itself when no one has
// taken it yet, so neither waits for the other when one loses its core.
class MatchedRun {
 public:
  MatchedRun(MaskMatcher& matcher, size_t limit, MatchPolicy policy);
  ~MatchedRun();
  MatchedRun(const MatchedRun&) = delete;
  MatchedRun& operator=(const MatchedRun&) = delete;

  void Prepare(std::span<const std::string_view> lines, const LiveSettings& live);
  // The answers of line `index` of the lines given to Prepare, asked for in order.
  std::span<const uint32_t> ForLine(size_t index) {
    if (index >= end_) MoveTo(index);
    return matches_.ForLine(index - begin_);
  }
  // The lines given to Prepare are about to go away: the second thread leaves
  // them before this returns.
  void Release() noexcept;

  // Answers held at most for one piece, besides one line's worth: 12 bytes
  // each while they are gathered, 4 once handed out, about 20 MiB in all.
  // With 255 masks that all match every line a piece is still 2,000 lines.
  // 255 masks "a" on 1,000,000 lines "a": peak memory of the pass 2.1 GB
  // when a whole run was gathered at once, 78 MB in pieces.
  static constexpr size_t kMaxMatches = size_t{1} << 20;

 private:
  // kFailed: the second thread threw, or left the chunk as not needed.
  enum ChunkState : int { kWaiting, kMatched, kFailed };

  void MoveTo(size_t index);
  void StartPiece(size_t first);
  // Waits for the second thread to leave the piece; passes on what it threw.
  void EndPiece();
  void WaitForChunk(size_t chunk);
  void MatchChunk(MaskMatcher& matcher, size_t chunk);
  void TakeChunks();  // the second thread's task
  // The second thread's word on a chunk it took, to a thread that may sleep on it.
  void Settle(size_t chunk, ChunkState state);
  std::span<const std::string_view> ChunkLines(size_t chunk) const;

  MaskMatcher& matcher_;
  // The second thread's own: a scanner holds scratch space, and only some
  // can be shared (MaskMatcher::ShareScanner).
  MaskMatcher second_;
  size_t limit_;
  MatchPolicy policy_;
  MatchSettings settings_;
  std::span<const std::string_view> lines_;
  // matches_ holds the answers of lines_[begin_, end_): chunk `chunk_` of the
  // piece, which begins at lines_[pieceFirst_].
  size_t begin_ = 0;
  size_t end_ = 0;
  LineMatches matches_;
  size_t pieceLines_ = std::numeric_limits<size_t>::max();
  std::span<const std::string_view> piece_;
  size_t pieceFirst_ = 0;
  size_t pieceMatches_ = 0;  // answers of the chunks handed out so far
  size_t chunks_ = 0;        // of the piece; 0 while there is none
  size_t chunk_ = 0;
  bool helperStarted_ = false;
  std::atomic<size_t> nextChunk_{0};
  // Chunks from here on are not needed: one before stopped early.
  std::atomic<size_t> neededChunks_{0};
  std::array<std::atomic<int>, kMostChunks> states_{};
  // This thread sleeps on a chunk the second thread took under a lock and a
  // condition, not on the atomic itself. GCC 12's notify skips the wake when
  // it sees no waiter, and that look is not ordered after a release store:
  // a black and white pass over 1 GiB with 255 masks was found asleep for
  // good on a chunk that was already matched.
  std::mutex settledMutex_;
  std::condition_variable settled_;
  std::vector<LineMatches> chunkMatches_;  // each chunk's answers, kept for their memory
  HelperThread helper_;
};

}  // namespace quillon
