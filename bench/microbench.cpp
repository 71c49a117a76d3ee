// Micro-benchmarks of the per-line hot paths on generated web addresses.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/default_masks.h"
#include "engine/source_reader.h"
#include "lineops/mask_matcher.h"

namespace {

std::string MakeAddresses(size_t count) {
  static const char* const kEndings[] = {".com/", ".net/", ".org/", ".de/", ".ru/", ".io/"};
  std::mt19937 random(7);
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += "https://www.site" + std::to_string(random() % 100000) + kEndings[random() % 6] +
            "dir/page" + std::to_string(random() % 1000) + ".html\n";
  }
  return text;
}

std::vector<std::string_view> CutLines(const std::string& text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.emplace_back(text.data() + start, i - start);
      start = i + 1;
    }
  }
  return lines;
}

void BM_FindLineBreak(benchmark::State& state) {
  const std::string text = MakeAddresses(20000);
  for (auto _ : state) {
    size_t count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = quillon::FindLineBreak(p, end)) != end) {
      ++count;
      ++p;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FindLineBreak);

void BM_MatchLinesDefaultMasks(benchmark::State& state) {
  const std::string text = MakeAddresses(20000);
  const std::vector<std::string_view> lines = CutLines(text);
  std::vector<std::string> masks(quillon::kDefaultMasks.begin(), quillon::kDefaultMasks.end());
  quillon::MaskMatcher matcher(masks);
  quillon::LineMatches matches;
  const auto policy = state.range(0) ? quillon::MatchPolicy::AllMatches
                                     : quillon::MatchPolicy::FirstMatch;
  for (auto _ : state) {
    matcher.MatchLines(lines, masks.size(), policy, {true, false}, matches);
    benchmark::DoNotOptimize(matches.known());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_MatchLinesDefaultMasks)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
