#include "engine/pass/routing.h"

#include <algorithm>
#include <new>

#include "engine/pass_defaults.h"
#include "engine/pass_state.h"
#include "lineops/errors.h"
#include "lineops/line_hash.h"

namespace quillon {

namespace {

// The routers add the source reader's lines as they are: AddPadded may read
// past their end.
static_assert(OutputBuffers::kCopyStep - 1 <= SourceReader::kLinePadding);

// Method 0: one of the targets 0..255, drawn with the top 8 bits of MT19937.
class RandomRouter final : public LineSinkWithRuns<RandomRouter> {
 public:
  RandomRouter(OutputBuffers& buffers, MersenneTwister& random)
      : buffers_(buffers), random_(random) {}
  void Take(size_t, std::string_view line) override {
    const uint64_t x = random_();
    buffers_.AddPadded(static_cast<int>((x * kRandomTargets) >> 32), line);
  }
  // One draw per line, routed or not, so that a resumed pass draws for its
  // lines what one whole pass would have drawn.
  void Skip(int64_t count) override { random_.discard(static_cast<unsigned long long>(count)); }

 private:
  OutputBuffers& buffers_;
  MersenneTwister& random_;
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
             MatchPolicyOf(method)) {}
  void Prepare(std::span<const std::string_view> lines, const LiveSettings& live) override {
    run_.Prepare(lines, live);
  }
  void ReleaseLines() noexcept override { run_.Release(); }
  void Take(size_t index, std::string_view line) override {
    ForMaskTargets(run_.ForLine(index), oneTarget_,
                   [&](uint32_t k) { buffers_.AddPadded(static_cast<int>(k), line); });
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
// run of lines are made before its lines are routed, in chunks shared with a
// second thread.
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
    if (lines.size() < kLinesWorthSplitting) {
      hasher_.WriteHashes(lines, hashes_.data());
      return;
    }
    const size_t count = ChunkCount(lines.size());
    ShareChunks(helper_, count, [&](size_t i) {
      const size_t from = ChunkStart(i, count, lines.size());
      hasher_.WriteHashes(lines.subspan(from, ChunkStart(i + 1, count, lines.size()) - from),
                          hashes_.data() + from * length_);
    });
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
