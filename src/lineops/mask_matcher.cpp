#include "lineops/mask_matcher.h"

#include <algorithm>
#include <limits>
#include <new>

#include "lineops/ansi_code_page.h"
#include "lineops/errors.h"
#include "lineops/literal_scanner.h"
#include "lineops/wildcard.h"
#include "lineops/wildcard_filter.h"

namespace quillon {

namespace {

// Drops the pairs of the last line from ordered (line, mask) pairs and
// returns that line. Out of line, so that the scanner's callback stays small
// enough to be inlined.
[[gnu::noinline]] size_t DropLastLine(std::vector<uint64_t>& pairs) {
  const uint64_t line = pairs.back() >> 32;
  while ((pairs.back() >> 32) == line) pairs.pop_back();
  return static_cast<size_t>(line);
}

}  // namespace

// The masks as one matching mode uses them.
struct MaskMatcher::ModeForms {
  // Converted to Windows-1252 unless Unicode mode; shared with a twin.
  std::shared_ptr<const TextLines> bytes;
  std::unique_ptr<LiteralScanner> scanner;  // substring mode
  std::vector<WildcardMask> wildcards;      // wildcard mode
  std::unique_ptr<WildcardFilter> filter;   // wildcard mode
};

MaskMatcher::MaskMatcher(TextLines masks)
    : masks_(std::make_shared<const TextLines>(std::move(masks))),
      text_(std::make_unique<WildcardText>()) {}

MaskMatcher::MaskMatcher(SameMasks, const MaskMatcher& other)
    : masks_(other.masks_), text_(std::make_unique<WildcardText>()) {}

void MaskMatcher::ShareScanner(MaskMatcher& owner, MatchSettings settings) {
  if (!settings.useSubstring) return;
  auto& slot = forms_[2 + (settings.unicodeMode ? 1 : 0)];
  if (slot) return;
  const ModeForms& shared = owner.Forms(settings);
  std::unique_ptr<LiteralScanner> twin = shared.scanner->Twin();
  if (!twin) return;
  auto forms = std::make_unique<ModeForms>();
  forms->bytes = shared.bytes;
  forms->scanner = std::move(twin);
  slot = std::move(forms);
}

MaskMatcher::~MaskMatcher() = default;

MaskMatcher::ModeForms& MaskMatcher::Forms(MatchSettings settings) {
  auto& slot = forms_[(settings.useSubstring ? 2 : 0) + (settings.unicodeMode ? 1 : 0)];
  if (slot) return *slot;
  auto forms = std::make_unique<ModeForms>();
  auto isAscii = [](std::string_view mask) { return IsAscii(mask); };
  if (settings.unicodeMode || std::all_of(masks_->begin(), masks_->end(), isAscii)) {
    // ASCII reads the same in the code page: a long list is not copied.
    forms->bytes = masks_;
  } else {
    std::vector<std::string> bytes;
    bytes.reserve(masks_->size());
    for (const std::string_view mask : *masks_) bytes.push_back(Utf8ToAnsi(mask));
    forms->bytes = std::make_shared<const TextLines>(bytes);
  }
  if (settings.useSubstring) {
    forms->scanner = std::make_unique<LiteralScanner>(forms->bytes->views());
  } else {
    forms->wildcards.reserve(masks_->size());
    for (const std::string_view bytes : *forms->bytes) forms->wildcards.emplace_back(bytes);
    forms->filter = std::make_unique<WildcardFilter>(forms->wildcards);
  }
  slot = std::move(forms);
  return *slot;
}

bool MaskMatcher::MatchLine(std::string_view line, size_t i, MatchSettings settings) {
  ModeForms& forms = Forms(settings);
  if (settings.useSubstring) {
    const std::string_view mask = (*forms.bytes)[i];
    return !mask.empty() && line.find(mask) != std::string_view::npos;
  }
  text_->Assign(line);
  return forms.wildcards[i].Matches(*text_);
}

void MaskMatcher::MatchLines(std::span<const std::string_view> lines, size_t limit,
                             MatchPolicy policy, MatchSettings settings, LineMatches& out,
                             size_t maxMatches) {
  try {
    out.Reset();
    limit = std::min(limit, masks_->size());
    if (limit == 0 || lines.empty()) {
      out.offsets_.assign(lines.size() + 1, 0);
      return;
    }
    ModeForms& forms = Forms(settings);
    if (settings.useSubstring) {
      MatchSubstrings(lines, limit, policy, forms, maxMatches, out);
    } else {
      MatchWildcards(lines, limit, policy, forms, maxMatches, out);
    }
  } catch (const std::bad_alloc&) {
    throw NotEnoughMemory("the matches of the masks");
  }
}

void MaskMatcher::MatchSubstrings(std::span<const std::string_view> lines, size_t limit,
                                  MatchPolicy policy, ModeForms& forms, size_t maxMatches,
                                  LineMatches& out) {
  const size_t n = lines.size();
  const char* const base = lines.front().data();
  const std::string_view run(base,
                             static_cast<size_t>(lines.back().data() - base) + lines.back().size());
  // No mask holds a line break, so every occurrence lies within one line: the
  // line whose start is the last at or before the occurrence's last byte.
  size_t line = 0;
  auto lineOf = [&](size_t end) {
    const char* last = base + end - 1;
    while (line + 1 < n && lines[line + 1].data() <= last) ++line;
    while (line > 0 && lines[line].data() > last) --line;
    return line;
  };

  if (policy != MatchPolicy::AllMatches) {
    constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    scratch_.assign(n, kNone);
    if (policy == MatchPolicy::FirstMatch) {
      forms.scanner->Scan(run, [&](unsigned id, size_t end) {
        if (id >= limit) return;
        uint32_t& first = scratch_[lineOf(end)];
        if (id < first) first = id;
      });
    } else {
      // Once a line has a match, the scanner may pass over the rest of it.
      // Scanning 64 MB of the benchmark sample for host names (thread CPU
      // time, least of 4 runs): 1,000,000 names 0.60 -> 0.38 s, 100,000
      // 0.16 -> 0.14 s; 5,000 and 20,000 the same within noise.
      forms.scanner->Scan(run, [&](unsigned id, size_t end) -> size_t {
        if (id >= limit) return 0;
        const size_t at = lineOf(end);
        scratch_[at] = std::min(scratch_[at], static_cast<uint32_t>(id));
        return at + 1 < n ? static_cast<size_t>(lines[at + 1].data() - base) : run.size();
      });
    }
    // At most one mask a line: written without a branch, then cut to size.
    out.offsets_.resize(n + 1);
    out.masks_.resize(n);
    uint32_t* const offsets = out.offsets_.data();
    uint32_t* const masks = out.masks_.data();
    uint32_t count = 0;
    for (size_t i = 0; i < n; ++i) {
      masks[count] = scratch_[i];
      count += scratch_[i] != kNone ? 1 : 0;
      offsets[i + 1] = count;
    }
    out.masks_.resize(count);
    return;
  }

  // Every match as (line, mask), kept in order; occurrences arrive by their end
  // offset, so each new pair usually belongs at the back.
  //
  // No line has more than `limit` pairs, so once `bound` pairs are held they
  // span two lines at least: the last of them and all after it are left to a
  // later call, and the lines before it keep their answers whole.
  const size_t bound = std::max(maxMatches, limit + 1);
  size_t answered = n;                                           // lines [0, answered) are kept
  uint64_t firstDropped = std::numeric_limits<uint64_t>::max();  // the pair (answered, 0)
  std::vector<uint64_t> pairs = std::move(pairs_);               // a local is faster to reach
  pairs.clear();
  pairs.reserve(std::min(n + n / 4, bound));
  forms.scanner->Scan(run, [&](unsigned id, size_t end) {
    if (id >= limit) return;
    const uint64_t pair = (static_cast<uint64_t>(lineOf(end)) << 32) | id;
    if (pair >= firstDropped) return;
    auto at = pairs.end();
    while (at != pairs.begin() && *(at - 1) > pair) --at;
    if (at != pairs.begin() && *(at - 1) == pair) return;  // the same mask again in this line
    pairs.insert(at, pair);
    if (pairs.size() < bound) return;
    answered = DropLastLine(pairs);
    firstDropped = static_cast<uint64_t>(answered) << 32;
  });
  out.offsets_.assign(answered + 1, 0);
  out.masks_.reserve(pairs.size());
  for (const uint64_t pair : pairs) {
    out.masks_.push_back(static_cast<uint32_t>(pair));
    ++out.offsets_[(pair >> 32) + 1];
  }
  for (size_t i = 0; i < answered; ++i) out.offsets_[i + 1] += out.offsets_[i];
  pairs_ = std::move(pairs);  // its memory serves the next run
}

// Lines are filtered a chunk at a time, so that the open (line, mask) pairs of a chunk stay
// few whatever the piece, and so that a list that defeats the scanner's first engine costs only
// one chunk before the scanner moves to the other: 64 KiB, the least run it judges by.
constexpr size_t kFilterChunkBytes = size_t{64} << 10;

void MaskMatcher::MatchWildcards(std::span<const std::string_view> lines, size_t limit,
                                 MatchPolicy policy, ModeForms& forms, size_t maxMatches,
                                 LineMatches& out) {
  WildcardFilter& filter = *forms.filter;
  const std::span<const uint32_t> unfiltered = filter.Unfiltered();
  const size_t unfiltered_count = static_cast<size_t>(
      std::lower_bound(unfiltered.begin(), unfiltered.end(), static_cast<uint32_t>(limit)) -
      unfiltered.begin());
  out.offsets_.reserve(lines.size() + 1);
  size_t chunk_begin = 0;
  while (chunk_begin < lines.size()) {
    size_t chunk_end = chunk_begin + 1;
    const char* const chunk_start = lines[chunk_begin].data();
    while (chunk_end < lines.size() &&
           static_cast<size_t>(lines[chunk_end - 1].data() + lines[chunk_end - 1].size() -
                               chunk_start) < kFilterChunkBytes) {
      ++chunk_end;
    }
    const std::span<const std::string_view> chunk =
        lines.subspan(chunk_begin, chunk_end - chunk_begin);
    pairs_.clear();
    const bool first_only = policy != MatchPolicy::AllMatches;
    filter.Candidates(chunk, limit, first_only, pairs_, full_lines_, scratch_);

    size_t next_pair = 0;
    for (size_t i = 0; i < chunk.size(); ++i) {
      const size_t pairs_end = next_pair;
      size_t line_pairs_end = pairs_end;
      while (line_pairs_end < pairs_.size() && (pairs_[line_pairs_end] >> 32) == i) {
        ++line_pairs_end;
      }
      next_pair = line_pairs_end;
      bool assigned = false;
      // Is mask m, left open by the filter, a match?
      const auto test = [&](uint32_t m) {
        switch (filter.KindOf(m)) {
          case MaskPlan::Kind::kEveryTest:
          case MaskPlan::Kind::kConfirm:
            if (!assigned) {
              text_->Assign(chunk[i]);
              assigned = true;
            }
            return forms.wildcards[m].Matches(*text_);
          default:
            return true;  // the filter's answer is exact
        }
      };
      try {
        if (full_lines_[i] != 0) {
          text_->Assign(chunk[i]);
          for (size_t m = 0; m < limit; ++m) {
            if (!forms.wildcards[m].Matches(*text_)) continue;
            out.masks_.push_back(static_cast<uint32_t>(m));
            if (policy != MatchPolicy::AllMatches) break;
          }
        } else {
          // The line's open masks in list order: its pairs merged with the unfiltered masks.
          // With FirstMatch, the first answer that the scan gave ends the line's masks.
          const uint32_t last = first_only ? scratch_[i] : WildcardFilter::kNoMask;
          size_t p = pairs_end;
          size_t u = 0;
          bool matched = false;
          while (p < line_pairs_end || u < unfiltered_count) {
            uint32_t m;
            if (u == unfiltered_count ||
                (p < line_pairs_end && static_cast<uint32_t>(pairs_[p]) < unfiltered[u])) {
              m = static_cast<uint32_t>(pairs_[p++]);
            } else {
              m = unfiltered[u++];
            }
            if (m >= last) break;
            if (!test(m)) continue;
            out.masks_.push_back(m);
            matched = true;
            if (first_only) break;
          }
          if (!matched && last != WildcardFilter::kNoMask) out.masks_.push_back(last);
        }
      } catch (const std::bad_alloc&) {
        throw;  // not the line's answer: the matching as a whole fails
      } catch (...) {
        // The answers of this line are incomplete: drop them and stop here.
        out.masks_.resize(out.offsets_.back());
        out.error_ = std::current_exception();
        return;
      }
      out.offsets_.push_back(static_cast<uint32_t>(out.masks_.size()));
      if (policy == MatchPolicy::AllMatches && out.masks_.size() >= maxMatches) {
        return;  // the later lines are left to a later call
      }
    }
    chunk_begin = chunk_end;
  }
}

}  // namespace quillon
