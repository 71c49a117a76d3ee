#include "engine/routing.h"

#include <algorithm>
#include <new>

#include "engine/pass_defaults.h"
#include "engine/pass_state.h"
#include "lineops/errors.h"
#include "lineops/line_hash.h"

namespace quillon {

namespace {

// Below this many lines a run is matched on one thread: handing half of it
// over costs more than it saves.
constexpr size_t kSplitLines = 256;

std::vector<std::string> MasksOf(const MaskMatcher& matcher) {
  std::vector<std::string> masks;
  for (size_t i = 0; i < matcher.size(); ++i) masks.push_back(matcher.mask(i));
  return masks;
}

}  // namespace

MatchedRun::MatchedRun(MaskMatcher& matcher, size_t limit, MatchPolicy policy)
    : matcher_(matcher), second_(MasksOf(matcher)), limit_(limit), policy_(policy) {}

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
    if (piece.size() < kSplitLines) {
      matcher_.MatchLines(piece, limit_, policy_, settings_, matches_, kMaxMatches);
    } else {
      const size_t half = piece.size() / 2;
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

namespace {

// Method 0: one of the targets 0..255, drawn with the top 8 bits of MT19937.
class RandomRouter final : public LineSinkWithRuns<RandomRouter> {
 public:
  RandomRouter(OutputBuffers& buffers, std::mt19937& random) : buffers_(buffers), random_(random) {}
  void Take(size_t, std::string_view line) override {
    const uint64_t x = random_();
    buffers_.Add(static_cast<int>((x * kRandomTargets) >> 32), line);
  }

 private:
  OutputBuffers& buffers_;
  std::mt19937& random_;
};

// Methods 1, 2 and 3.
class MaskRouter final : public LineSinkWithRuns<MaskRouter> {
 public:
  MaskRouter(SplitMethod method, OutputBuffers& buffers, MaskMatcher& matcher)
      : oneTarget_(method == SplitMethod::BlackAndWhite),
        buffers_(buffers),
        run_(matcher,
             method == SplitMethod::BlackAndWhite ? matcher.size()
                                                  : std::min<size_t>(matcher.size(), kMaskTargets),
             method == SplitMethod::MasksMany ? MatchPolicy::AllMatches : MatchPolicy::FirstMatch) {
  }
  void Prepare(std::span<const std::string_view> lines, const LiveSettings& live) override {
    run_.Prepare(lines, live);
  }
  void Take(size_t index, std::string_view line) override {
    ForMaskTargets(run_.ForLine(index), oneTarget_,
                   [&](uint32_t k) { buffers_.Add(static_cast<int>(k), line); });
  }

 private:
  bool oneTarget_;
  OutputBuffers& buffers_;
  MatchedRun run_;
};

// Method 7.
class PrepareRouter final : public LineSinkWithRuns<PrepareRouter> {
 public:
  PrepareRouter(OutputBuffers& buffers, const PrepareRule& rule) : buffers_(buffers), rule_(rule) {}
  void Take(size_t, std::string_view line) override {
    const std::string_view part = PrepareLine(line, rule_);
    if (!part.empty()) {
      buffers_.Add(1, part);
    } else {
      buffers_.Add(0, line);
    }
  }

 private:
  OutputBuffers& buffers_;
  PrepareRule rule_;
};

// Methods 5 and 6: every line becomes its hash, in target 1. The hashes of a
// run of lines are made before its lines are routed, half on a second thread.
class HashRouter final : public LineSinkWithRuns<HashRouter> {
 public:
  HashRouter(OutputBuffers& buffers, int32_t halfLength)
      : buffers_(buffers), hasher_(halfLength), length_(hasher_.HashLength()) {}
  void Prepare(std::span<const std::string_view> lines, const LiveSettings&) override {
    try {
      hashes_.resize(lines.size() * length_);
    } catch (const std::bad_alloc&) {
      throw NotEnoughMemory("the hashes of the lines");
    }
    auto hash = [this](std::span<const std::string_view> part, char* out) {
      hasher_.WriteHashes(part, out);
    };
    if (lines.size() < kSplitLines) {
      hash(lines, hashes_.data());
      return;
    }
    const size_t half = lines.size() / 2;
    RunBothHalves(
        helper_, [&] { hash(lines.first(half), hashes_.data()); },
        [&] { hash(lines.subspan(half), hashes_.data() + half * length_); });
  }
  void Take(size_t index, std::string_view) override {
    buffers_.Add(1, std::string_view(hashes_.data() + index * length_, length_));
  }

 private:
  OutputBuffers& buffers_;
  LineHasher hasher_;
  size_t length_;
  std::vector<char> hashes_;
  HelperThread helper_;
};

}  // namespace

std::unique_ptr<LineSink> MakeRandomRouter(const RouterInputs& inputs) {
  return std::make_unique<RandomRouter>(inputs.buffers, inputs.random);
}

std::unique_ptr<LineSink> MakeMaskRouter(const RouterInputs& inputs) {
  return std::make_unique<MaskRouter>(inputs.method, inputs.buffers, *inputs.matcher);
}

std::unique_ptr<LineSink> MakePrepareRouter(const RouterInputs& inputs) {
  return std::make_unique<PrepareRouter>(inputs.buffers, inputs.rule);
}

std::unique_ptr<LineSink> MakeMd5Router(const RouterInputs& inputs) {
  return std::make_unique<HashRouter>(inputs.buffers, 0);
}

std::unique_ptr<LineSink> MakeSaltedHashRouter(const RouterInputs& inputs) {
  return std::make_unique<HashRouter>(inputs.buffers, inputs.parameters.hashHalfLength);
}

}  // namespace quillon
