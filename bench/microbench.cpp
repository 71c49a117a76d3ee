// Micro-benchmarks of the per-line hot paths on generated web addresses.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/pass_defaults.h"
#include "engine/source/line_breaks.h"
#include "engine/source/source_reader.h"
#include "lineops/literal_scanner.h"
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

// The first CR, LF or byte 26 in [p, end), or end: the reader's scan, a line at a time.
const char* FindLineBreak(const char* p, const char* end) {
  for (; p < end; p += 64) {
    const size_t count = std::min<size_t>(64, static_cast<size_t>(end - p));
    if (const uint64_t bits = quillon::LineBreakMask(p, count)) return p + __builtin_ctzll(bits);
  }
  return end;
}

void BM_FindLineBreak(benchmark::State& state) {
  const std::string text = MakeAddresses(20000);
  for (auto _ : state) {
    size_t count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = FindLineBreak(p, end)) != end) {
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
  const auto policy =
      state.range(0) ? quillon::MatchPolicy::AllMatches : quillon::MatchPolicy::FirstMatch;
  for (auto _ : state) {
    matcher.MatchLines(lines, masks.size(), policy, {true, false}, matches);
    benchmark::DoNotOptimize(matches.known());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_MatchLinesDefaultMasks)->Arg(0)->Arg(1);

// The default masks as wildcards (`*.com/*`), which select the same lines up to letter case,
// beside the substrings of BM_MatchLinesDefaultMasks: the wildcard path's line filter against
// the scan alone. Arg 0 first match, 1 all matches; arg 2 adds 100,000 masks `*<n>.htm*`.
void BM_MatchLinesDefaultWildcards(benchmark::State& state) {
  const std::string text = MakeAddresses(20000);
  const std::vector<std::string_view> lines = CutLines(text);
  std::vector<std::string> masks;
  for (const std::string_view mask : quillon::kDefaultMasks) {
    std::string wildcard = "*";
    masks.push_back(wildcard.append(mask).append("*"));
  }
  if (state.range(1)) {
    for (int i = 0; i < 100000; ++i) {
      std::string wildcard = "*";
      masks.push_back(wildcard.append(std::to_string(i)).append(".htm*"));
    }
  }
  quillon::MaskMatcher matcher(masks);
  quillon::LineMatches matches;
  const auto policy =
      state.range(0) ? quillon::MatchPolicy::AllMatches : quillon::MatchPolicy::FirstMatch;
  for (auto _ : state) {
    matcher.MatchLines(lines, masks.size(), policy, {false, false}, matches);
    benchmark::DoNotOptimize(matches.known());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_MatchLinesDefaultWildcards)->Args({0, 0})->Args({1, 0})->Args({1, 1});

// Mask lists for the substring scanner: the default web address endings, and
// two kinds that defeat the fingerprint filter (as bench/make-mask-lists.py
// writes them from a real sample): common words, and host names that all
// begin with "www.".
std::vector<std::string> MaskList(int kind, const std::string& addresses) {
  if (kind == 0) return {quillon::kDefaultMasks.begin(), quillon::kDefaultMasks.end()};
  if (kind == 1) {
    return {
        "the",   "be",   "to",      "of",    "and",   "a",     "in",    "that",  "have",  "it",
        "for",   "not",  "on",      "with",  "he",    "as",    "you",   "do",    "at",    "this",
        "but",   "his",  "by",      "from",  "they",  "we",    "say",   "her",   "she",   "or",
        "an",    "will", "my",      "one",   "all",   "would", "there", "their", "what",  "so",
        "up",    "out",  "if",      "about", "who",   "get",   "which", "go",    "me",    "when",
        "make",  "can",  "like",    "time",  "no",    "just",  "him",   "know",  "take",  "people",
        "into",  "year", "your",    "good",  "some",  "could", "them",  "see",   "other", "than",
        "then",  "now",  "look",    "only",  "come",  "its",   "over",  "think", "also",  "back",
        "after", "use",  "two",     "how",   "our",   "work",  "first", "well",  "way",   "even",
        "new",   "want", "because", "any",   "these", "give",  "day",   "most",  "us",    "is"};
  }
  std::vector<std::string> hosts;
  for (size_t at = addresses.find("www."); at != std::string::npos && hosts.size() < 1000;
       at = addresses.find("www.", at + 1)) {
    hosts.push_back(addresses.substr(at, addresses.find('/', at) - at));
  }
  return hosts;
}

// Args: the mask list (0 endings, 1 words, 2 host names) and the engine
// (LiteralScanner::Engine: 1 fingerprint at its widest, 2 with AVX2, 3 Aho-Corasick,
// 4 n-grams at their widest, 6 n-grams in plain code).
void BM_ScanLiterals(benchmark::State& state) {
  const std::string text = MakeAddresses(20000);
  quillon::LiteralScanner scanner(MaskList(static_cast<int>(state.range(0)), text),
                                  static_cast<quillon::LiteralScanner::Engine>(state.range(1)));
  for (auto _ : state) {
    size_t found = 0;
    scanner.Scan(text, [&](unsigned, size_t) { ++found; });
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanLiterals)->ArgsProduct({{0, 1, 2}, {1, 2, 3, 4, 6}});

}  // namespace

BENCHMARK_MAIN();
