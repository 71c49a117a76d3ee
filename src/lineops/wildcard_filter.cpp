#include "lineops/wildcard_filter.h"

#include <algorithm>
#include <unordered_map>

#include "lineops/literal_scanner.h"
#include "lineops/wildcard.h"

namespace quillon {
namespace {

using Element = WildcardMask::Element;
using ElementKind = WildcardMask::Kind;

// The ASCII keys that a line character matching the element can have, or none when the
// element is not a plain ASCII character or a set of ASCII members. Keys are upper-cased, so
// a set's lower-case members never match and are left out.
std::string AsciiChoices(const WildcardMask& mask, const Element& element) {
  if (element.kind == ElementKind::kChar) {
    return element.value < 0x80 ? std::string(1, static_cast<char>(element.value)) : "";
  }
  if (element.kind != ElementKind::kSet) return "";
  const WildcardMask::CharSet& set = mask.Set(element);
  if (set.negated) return "";
  std::string choices;
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (!set.members[byte]) continue;
    if (byte >= 0x80 || choices.size() >= MaskPlan::kMaxLiterals) return "";
    if (byte < 'a' || byte > 'z') choices.push_back(static_cast<char>(byte));
  }
  return choices;
}

struct Window {
  size_t begin = 0;
  size_t end = 0;
  size_t literals = 0;
};

}  // namespace

MaskPlan PlanMask(const WildcardMask& mask) {
  MaskPlan plan;
  const std::vector<Element>& elements = mask.Elements();
  if (!mask.Valid() || elements.empty()) return plan;
  if (elements.size() == 1 && elements[0].kind == ElementKind::kAnyText) {
    plan.kind = MaskPlan::Kind::kEveryLine;
    return plan;
  }

  // The longest window of consecutive ASCII elements, then the one with fewest literals.
  std::vector<std::string> choices;
  choices.reserve(elements.size());
  for (const Element& element : elements) choices.push_back(AsciiChoices(mask, element));
  Window best;
  size_t begin = 0;
  size_t literals = 1;
  for (size_t end = 0; end < elements.size(); ++end) {
    if (choices[end].empty()) {
      begin = end + 1;
      literals = 1;
      continue;
    }
    literals *= choices[end].size();
    while (literals > MaskPlan::kMaxLiterals) literals /= choices[begin++].size();
    const size_t length = end + 1 - begin;
    if (length > best.end - best.begin ||
        (length == best.end - best.begin && literals < best.literals)) {
      best = {begin, end + 1, literals};
    }
  }
  if (best.end == best.begin) return plan;

  plan.literals.assign(1, "");
  for (size_t i = best.begin; i < best.end; ++i) {
    std::vector<std::string> longer;
    longer.reserve(plan.literals.size() * choices[i].size());
    for (const std::string& literal : plan.literals) {
      for (const char c : choices[i]) longer.push_back(literal + c);
    }
    plan.literals = std::move(longer);
  }

  const auto is_star = [&](size_t i) { return elements[i].kind == ElementKind::kAnyText; };
  const bool star_before = best.begin == 1 && is_star(0);
  const bool star_after = best.end + 1 == elements.size() && is_star(best.end);
  const bool open_start = best.begin == 0 || star_before;
  const bool open_end = best.end == elements.size() || star_after;
  if (!open_start || !open_end) {
    plan.kind = MaskPlan::Kind::kConfirm;
  } else if (star_before) {
    plan.kind = star_after ? MaskPlan::Kind::kContains : MaskPlan::Kind::kEndsWith;
  } else {
    plan.kind = star_after ? MaskPlan::Kind::kStartsWith : MaskPlan::Kind::kEquals;
  }
  return plan;
}

bool HasCharUpperCasedToAscii(std::string_view text) {
  // U+0131 dotless i and U+017F long s; a lead byte is never a continuation byte, so every
  // occurrence of these bytes is the character.
  return text.find("\xC4\xB1") != std::string_view::npos ||
         text.find("\xC5\xBF") != std::string_view::npos;
}

bool AsciiUpperCopy(std::string_view in, char* out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  const size_t size = in.size();
  unsigned char high = 0;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char byte = bytes[i];
    high |= byte;
    out[i] = static_cast<char>(static_cast<unsigned char>(byte - 'a') < 26 ? byte - 0x20 : byte);
  }
  return (high & 0x80) != 0;
}

WildcardFilter::WildcardFilter(const std::vector<WildcardMask>& masks)
    : kinds_(masks.size()), stamps_(masks.size(), 0) {
  std::unordered_map<std::string, uint32_t> literal_ids;
  literal_ids.reserve(masks.size());
  std::vector<std::string> literals;
  std::vector<std::pair<uint32_t, uint32_t>> literal_of_mask;  // (literal, mask), masks ascending
  literal_of_mask.reserve(masks.size());
  for (size_t i = 0; i < masks.size(); ++i) {
    MaskPlan plan = PlanMask(masks[i]);
    kinds_[i] = plan.kind;
    if (plan.literals.empty()) {
      unfiltered_.push_back(static_cast<uint32_t>(i));
      continue;
    }
    for (std::string& literal : plan.literals) {
      const auto [at, added] =
          literal_ids.try_emplace(literal, static_cast<uint32_t>(literals.size()));
      if (added) literals.push_back(std::move(literal));
      literal_of_mask.emplace_back(at->second, static_cast<uint32_t>(i));
    }
  }
  if (literals.empty()) return;
  // Grouped by literal with one counting pass; each group keeps the masks' order.
  literal_masks_begin_.assign(literals.size() + 1, 0);
  for (const auto& [literal, mask] : literal_of_mask) ++literal_masks_begin_[literal + 1];
  for (size_t l = 0; l < literals.size(); ++l) {
    literal_masks_begin_[l + 1] += literal_masks_begin_[l];
    literal_length_.push_back(static_cast<uint32_t>(literals[l].size()));
  }
  literal_masks_.resize(literal_of_mask.size());
  std::vector<uint32_t> next(literal_masks_begin_.begin(), literal_masks_begin_.end() - 1);
  for (const auto& [literal, mask] : literal_of_mask) literal_masks_[next[literal]++] = mask;
  scanner_ = std::make_unique<LiteralScanner>(literals);
}

WildcardFilter::~WildcardFilter() = default;

// The scanner reports a run's occurrences nearly in order (the automaton walks a few lanes side
// by side): the pairs from `first` are put in order by line with one counting pass, then each
// line's few masks are sorted and made unique.
void WildcardFilter::SortPairs(std::vector<uint64_t>& pairs, size_t first, size_t lines) {
  line_counts_.assign(lines + 1, 0);
  for (size_t i = first; i < pairs.size(); ++i) ++line_counts_[(pairs[i] >> 32) + 1];
  for (size_t l = 0; l < lines; ++l) line_counts_[l + 1] += line_counts_[l];
  sorted_.resize(pairs.size() - first);
  for (size_t i = first; i < pairs.size(); ++i) sorted_[line_counts_[pairs[i] >> 32]++] = pairs[i];
  pairs.resize(first);
  size_t begin = 0;
  for (size_t l = 0; l < lines; ++l) {
    const size_t end = line_counts_[l];
    std::sort(sorted_.begin() + static_cast<ptrdiff_t>(begin),
              sorted_.begin() + static_cast<ptrdiff_t>(end));
    for (size_t i = begin; i < end; ++i) {
      if (i == begin || sorted_[i] != sorted_[i - 1]) pairs.push_back(sorted_[i]);
    }
    begin = end;
  }
}

void WildcardFilter::Candidates(std::span<const std::string_view> lines, size_t limit,
                                bool first_only, std::vector<uint64_t>& pairs,
                                std::vector<uint8_t>& full, std::vector<uint32_t>& first_answer) {
  const size_t n = lines.size();
  full.assign(n, 0);
  first_answer.assign(first_only ? n : 0, kNoMask);
  if (n == 0) return;
  const char* const base = lines.front().data();
  const std::string_view run(base,
                             static_cast<size_t>(lines.back().data() - base) + lines.back().size());
  size_t line = 0;
  // The line that holds the byte before offset `end` (see MaskMatcher::MatchSubstrings).
  const auto line_of = [&](size_t end) {
    const char* last = base + end - 1;
    while (line + 1 < n && lines[line + 1].data() <= last) ++line;
    while (line > 0 && lines[line].data() > last) --line;
    return line;
  };

  folded_.resize(run.size());
  if (AsciiUpperCopy(run, folded_.data()) && HasCharUpperCasedToAscii(run)) {
    for (size_t i = 0; i < n; ++i) full[i] = HasCharUpperCasedToAscii(lines[i]) ? 1 : 0;
  }
  if (!scanner_) return;

  ++call_;
  const uint64_t stamp_base = call_ << 32;
  bool ordered = true;
  bool too_many = false;
  const size_t first_pair = pairs.size();
  scanner_->Scan(folded_, [&](unsigned id, size_t end) {
    if (too_many) return;
    const uint32_t first_mask = literal_masks_[literal_masks_begin_[id]];
    if (first_mask >= limit) return;
    const size_t at = line_of(end);
    if (first_only && first_mask >= first_answer[at]) return;
    const size_t line_begin = static_cast<size_t>(lines[at].data() - base);
    const size_t line_end = line_begin + lines[at].size();
    const size_t length = literal_length_[id];
    if (end - line_begin < length) return;  // not within the line
    const bool at_start = end - length == line_begin;
    const bool at_end = end == line_end;
    const uint64_t stamp = stamp_base | (at + 1);
    for (uint32_t k = literal_masks_begin_[id]; k < literal_masks_begin_[id + 1]; ++k) {
      const uint32_t mask = literal_masks_[k];
      if (mask >= limit) break;
      switch (kinds_[mask]) {
        case MaskPlan::Kind::kStartsWith:
          if (!at_start) continue;
          break;
        case MaskPlan::Kind::kEndsWith:
          if (!at_end) continue;
          break;
        case MaskPlan::Kind::kEquals:
          if (!at_start || !at_end) continue;
          break;
        default:
          break;
      }
      if (first_only) {
        // Only masks before the line's first answer known from the scan can change it.
        uint32_t& first = first_answer[at];
        if (mask >= first) break;
        if (kinds_[mask] != MaskPlan::Kind::kConfirm) {
          first = mask;
          break;
        }
      }
      if (stamps_[mask] == stamp) continue;
      stamps_[mask] = stamp;
      const uint64_t pair = static_cast<uint64_t>(at) << 32 | mask;
      if (pairs.size() > first_pair && pairs.back() > pair) ordered = false;
      pairs.push_back(pair);
    }
    too_many = pairs.size() - first_pair > kMaxPairs;
  });
  if (too_many) {
    // Masks whose literals are in nearly every line: the filter gains nothing here.
    pairs.resize(first_pair);
    full.assign(n, 1);
    return;
  }
  if (!ordered) SortPairs(pairs, first_pair, n);
}

}  // namespace quillon
