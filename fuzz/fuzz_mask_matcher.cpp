// MaskMatcher::MatchLines (a whole run of lines at once, over the literal
// scanner for substrings) against testing each line against each mask in turn, under every
// matching mode and both policies; every way of the literal scanner (the
// fingerprint filter at each width, the Aho-Corasick automaton with full rows
// and with the root's row only) against a plain search of the source; and the
// wildcard test MaskMatches against a plain backtracking-free table matcher
// written from the wildcard rules.
//
// Input: byte 0 holds the flags (bit 0 substring, bit 1 Unicode mode, bit 2
// first match only: the first mode tried; bits 3-7 the mask limit, 31 for no
// limit), then the mask list as the window's memo text up to the first NUL,
// then the source text, cut into lines as the source reader cuts it. The line filter of the
// wildcard mode is also checked plan by plan against the wildcard test.

#include <utf8proc.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "lineops/aho_corasick_scanner.h"
#include "lineops/ansi_code_page.h"
#include "lineops/gram_scanner.h"
#include "lineops/literal_scanner.h"
#include "lineops/mask_matcher.h"
#include "lineops/text_lines.h"
#include "lineops/wildcard.h"
#include "lineops/wildcard_filter.h"

namespace {

using quillon::MatchPolicy;
using quillon::MatchSettings;
using quillon::fuzz::Escaped;

// ---- The wildcard test, straight from its rules ----------------------------

// Bytes of the character at text[pos]: a lead byte with all its continuation
// bytes makes one character, any other byte stands alone.
size_t CharLength(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length = 1;
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
  } else if (lead >= 0xC0 && lead < 0xE0) {
    length = 2;
  }
  if (pos + length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Unicode simple upper case of one character; bytes that are not well-formed
// UTF-8 stay as they are.
std::string UpperChar(std::string_view character) {
  if (character.size() == 1) return std::string(1, AsciiUpper(character[0]));
  utf8proc_int32_t code = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(character.data());
  if (utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(character.size()), &code) !=
      static_cast<utf8proc_ssize_t>(character.size())) {
    return std::string(character);
  }
  utf8proc_uint8_t out[4];
  const utf8proc_ssize_t length = utf8proc_encode_char(utf8proc_toupper(code), out);
  return std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
}

struct TextChar {
  bool singleByte;
  std::string upper;
};

std::vector<TextChar> ReadText(std::string_view text) {
  std::vector<TextChar> chars;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = CharLength(text, pos);
    // The text is upper-cased before it is compared, so dotless i and long s, whose upper
    // cases are I and S, are single-byte characters to a set.
    std::string upper = UpperChar(text.substr(pos, length));
    const bool single_byte = upper.size() == 1;
    chars.push_back({single_byte, std::move(upper)});
    pos += length;
  }
  return chars;
}

struct Element {
  enum Kind { kPlain, kAnyChar, kAnyText, kSet } kind;
  std::string upper;         // kPlain
  std::bitset<256> members;  // kSet
  bool negated = false;      // kSet

  bool Accepts(const TextChar& c) const {
    switch (kind) {
      case kPlain:
        return c.upper == upper;
      case kSet:  // only a single-byte character can match a set
        return c.singleByte && members[static_cast<unsigned char>(c.upper[0])] != negated;
      default:
        return true;
    }
  }
};

// The mask's elements, or nullopt when one of its sets is invalid.
std::optional<std::vector<Element>> ReadMask(std::string_view mask) {
  std::vector<Element> elements;
  size_t pos = 0;
  while (pos < mask.size()) {
    const char c = mask[pos];
    if (c == '*' || c == '?') {
      elements.push_back({c == '*' ? Element::kAnyText : Element::kAnyChar, {}, {}, false});
      ++pos;
      continue;
    }
    if (c != '[') {
      const size_t length = CharLength(mask, pos);
      elements.push_back({Element::kPlain, UpperChar(mask.substr(pos, length)), {}, false});
      pos += length;
      continue;
    }
    Element set{Element::kSet, {}, {}, false};
    ++pos;
    if (pos < mask.size() && mask[pos] == '!') {
      set.negated = true;
      ++pos;
    }
    int lastMember = -1;
    for (;;) {
      if (pos >= mask.size() || CharLength(mask, pos) != 1) return std::nullopt;
      const char m = mask[pos];
      if (m == ']') {
        ++pos;
        break;
      }
      if (m == '-') {
        if (lastMember < 0 || pos + 1 >= mask.size() || CharLength(mask, pos + 1) != 1) {
          return std::nullopt;
        }
        const int low = static_cast<unsigned char>(AsciiUpper(static_cast<char>(lastMember)));
        const int high = static_cast<unsigned char>(AsciiUpper(mask[pos + 1]));
        for (int b = low; b <= high; ++b) set.members.set(static_cast<size_t>(b));
        pos += 2;
        continue;
      }
      lastMember = static_cast<unsigned char>(m);
      // A member that opens a range is only the range's lower end: [z-a] is empty.
      if (pos + 1 >= mask.size() || mask[pos + 1] != '-') {
        set.members.set(static_cast<unsigned char>(AsciiUpper(m)));
      }
      ++pos;
    }
    if (set.members.none()) return std::nullopt;
    elements.push_back(set);
  }
  return elements;
}

// matches[i][j]: elements [i, end) cover characters [j, end).
bool ReferenceWildcard(const std::vector<Element>& mask, const std::vector<TextChar>& text) {
  const size_t n = mask.size();
  const size_t m = text.size();
  std::vector<std::vector<char>> matches(n + 1, std::vector<char>(m + 1, 0));
  matches[n][m] = 1;
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m + 1; j-- > 0;) {
      if (mask[i].kind == Element::kAnyText) {
        matches[i][j] = matches[i + 1][j] || (j < m && matches[i][j + 1]);
      } else {
        matches[i][j] = j < m && mask[i].Accepts(text[j]) && matches[i + 1][j + 1];
      }
    }
  }
  return matches[0][0];
}

std::string InvalidMaskText(std::string_view mask) {
  return "The char set in mask \"" + std::string(mask) + "\" is not valid!";
}

// ---- Per line, per mask ----------------------------------------------------

struct Answers {
  std::vector<std::vector<uint32_t>> lines;  // only the lines whose answers are known
  std::optional<std::string> error;          // what testing the next line raised
};

Answers TestOneByOne(const std::vector<std::string_view>& lines,
                     const std::vector<std::string>& masks, size_t limit, MatchPolicy policy,
                     MatchSettings settings) {
  Answers answers;
  const size_t tested = std::min(limit, masks.size());
  for (const std::string_view line : lines) {
    std::vector<uint32_t> hits;
    for (size_t i = 0; i < tested; ++i) {
      const std::string mask = settings.unicodeMode ? masks[i] : quillon::Utf8ToAnsi(masks[i]);
      bool hit;
      if (settings.useSubstring) {
        hit = !mask.empty() && line.find(mask) != std::string_view::npos;
      } else {
        try {
          hit = quillon::MaskMatches(line, mask);
        } catch (const quillon::CommandError& error) {
          answers.error = error.what();
          return answers;
        }
      }
      if (!hit) continue;
      hits.push_back(static_cast<uint32_t>(i));
      if (policy == MatchPolicy::FirstMatch) break;
    }
    answers.lines.push_back(std::move(hits));
  }
  return answers;
}

std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

void CompareRun(quillon::MaskMatcher& matcher, const std::vector<std::string_view>& lines,
                const std::vector<std::string>& masks, size_t limit, MatchPolicy policy,
                MatchSettings settings) {
  const Answers expected = TestOneByOne(lines, masks, limit, policy, settings);
  quillon::LineMatches got;
  matcher.MatchLines(lines, limit, policy, settings, got);
  const char* mode = settings.useSubstring ? "substring" : "wildcard";
  FUZZ_CHECK(got.known() == expected.lines.size(),
             "%s unicode=%d first=%d limit=%zu: %zu lines known, reference %zu", mode,
             settings.unicodeMode, policy == MatchPolicy::FirstMatch, limit, got.known(),
             expected.lines.size());
  for (size_t i = 0; i < got.known(); ++i) {
    const auto hits = got.ForLine(i);
    FUZZ_CHECK(
        std::equal(hits.begin(), hits.end(), expected.lines[i].begin(), expected.lines[i].end()),
        "%s unicode=%d first=%d limit=%zu: line %zu %s matched %zu masks, reference %zu", mode,
        settings.unicodeMode, policy == MatchPolicy::FirstMatch, limit, i,
        Escaped(lines[i]).c_str(), hits.size(), expected.lines[i].size());
  }
  FUZZ_CHECK(static_cast<bool>(got.error()) == expected.error.has_value(),
             "%s: error raised %d, reference %d", mode, static_cast<bool>(got.error()),
             expected.error.has_value());
  if (got.error()) {
    const std::string text = ErrorText(got.error());
    FUZZ_CHECK(text == *expected.error, "error %s, reference %s", Escaped(text).c_str(),
               Escaped(*expected.error).c_str());
  }
}

// AnyMatch: the lines known and the error as with FirstMatch; one mask for
// each line that matches one, and a mask that the line matches.
void CompareAnyMatch(quillon::MaskMatcher& matcher, const std::vector<std::string_view>& lines,
                     const std::vector<std::string>& masks, size_t limit, MatchSettings settings) {
  const Answers first = TestOneByOne(lines, masks, limit, MatchPolicy::FirstMatch, settings);
  quillon::LineMatches got;
  matcher.MatchLines(lines, limit, MatchPolicy::AnyMatch, settings, got);
  FUZZ_CHECK(got.known() == first.lines.size(), "any match: %zu lines known, reference %zu",
             got.known(), first.lines.size());
  FUZZ_CHECK(static_cast<bool>(got.error()) == first.error.has_value(),
             "any match: error raised %d, reference %d", static_cast<bool>(got.error()),
             first.error.has_value());
  for (size_t i = 0; i < got.known(); ++i) {
    const auto hits = got.ForLine(i);
    FUZZ_CHECK(hits.size() == first.lines[i].size(),
               "any match: line %zu %s matched %zu masks, reference %zu", i,
               Escaped(lines[i]).c_str(), hits.size(), first.lines[i].size());
    if (hits.empty()) continue;
    FUZZ_CHECK(hits[0] < std::min(limit, masks.size()), "any match: mask %u beyond the limit",
               hits[0]);
    const std::string mask =
        settings.unicodeMode ? masks[hits[0]] : quillon::Utf8ToAnsi(masks[hits[0]]);
    const bool matches = settings.useSubstring
                             ? !mask.empty() && lines[i].find(mask) != std::string_view::npos
                             : quillon::MaskMatches(lines[i], mask);
    FUZZ_CHECK(matches, "any match: line %zu %s does not match mask %u", i,
               Escaped(lines[i]).c_str(), hits[0]);
  }
}

// MaskMatches against the table matcher, for as many pairs as a bounded amount
// of work allows.
void CompareWildcards(const std::vector<std::string_view>& lines,
                      const std::vector<std::string>& masks) {
  size_t work = 0;
  for (const std::string& typed : masks) {
    for (const bool unicode : {false, true}) {
      const std::string mask = unicode ? typed : quillon::Utf8ToAnsi(typed);
      const std::optional<std::vector<Element>> elements = ReadMask(mask);
      for (const std::string_view line : lines) {
        work += (mask.size() + 1) * (line.size() + 1);
        if (work > (size_t{1} << 21)) return;
        bool got = false;
        std::optional<std::string> error;
        try {
          got = quillon::MaskMatches(line, mask);
        } catch (const quillon::CommandError& e) {
          error = e.what();
        }
        if (!elements) {
          FUZZ_CHECK(error == InvalidMaskText(mask), "mask %s: %s, reference: invalid",
                     Escaped(mask).c_str(), error ? Escaped(*error).c_str() : "no error");
          continue;
        }
        FUZZ_CHECK(!error, "mask %s raised %s, reference: valid", Escaped(mask).c_str(),
                   Escaped(*error).c_str());
        const bool expected = ReferenceWildcard(*elements, ReadText(line));
        FUZZ_CHECK(got == expected, "mask %s, line %s: %d, reference %d", Escaped(mask).c_str(),
                   Escaped(line).c_str(), got, expected);
      }
    }
  }
}

// ---- Every way of the literal scanner ---------------------------------------

using Occurrences = std::vector<std::pair<unsigned, size_t>>;  // (literal, end), sorted

template <typename Scanner>
Occurrences ScanWith(Scanner& scanner, std::string_view text) {
  Occurrences found;
  scanner.Scan(text, [&](unsigned id, size_t end) { found.emplace_back(id, end); });
  std::sort(found.begin(), found.end());
  return found;
}

void CompareScanners(const std::vector<std::string>& literals, std::string_view text) {
  Occurrences expected;
  for (size_t id = 0; id < literals.size(); ++id) {
    if (literals[id].empty()) continue;
    for (size_t at = text.find(literals[id]); at != std::string_view::npos;
         at = text.find(literals[id], at + 1)) {
      expected.emplace_back(static_cast<unsigned>(id), at + literals[id].size());
    }
  }
  std::sort(expected.begin(), expected.end());
  using Engine = quillon::LiteralScanner::Engine;
  for (const Engine engine : {Engine::Fingerprint, Engine::FingerprintAvx2, Engine::AhoCorasick,
                              Engine::Grams, Engine::GramsAvx2, Engine::GramsPlain}) {
    quillon::LiteralScanner scanner(literals, engine);
    FUZZ_CHECK(ScanWith(scanner, text) == expected, "literal scanner, engine %d",
               static_cast<int>(engine));
  }
  // A twin shares the n-gram scanner's tables, which outlive the scanner.
  std::unique_ptr<quillon::LiteralScanner> twin =
      quillon::LiteralScanner(literals, Engine::Grams).Twin();
  if (twin) FUZZ_CHECK(ScanWith(*twin, text) == expected, "literal scanner, n-gram twin");
  // The n-gram scanner with the n-gram lengths of the longest lists, on its
  // own: it finds the literals of four bytes or more.
  Occurrences expectedLong;
  for (const auto& occurrence : expected) {
    if (literals[occurrence.first].size() >= quillon::GramScanner::kShortGram) {
      expectedLong.push_back(occurrence);
    }
  }
  quillon::GramScanner longestLists(literals, quillon::GramScanner::Width::kWidest, 0);
  FUZZ_CHECK(ScanWith(longestLists, text) == expectedLong, "n-gram scanner, 8-byte n-grams");
  quillon::AhoCorasickScanner rootRowOnly(literals, 0);
  FUZZ_CHECK(ScanWith(rootRowOnly, text) == expected, "Aho-Corasick, root row only");
}

// Lines as the source reader hands them out: views in order into one buffer.
std::vector<std::string_view> CutLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 26) break;
    if (c != '\r' && c != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < i) lines.push_back(text.substr(start, i - start));
  return lines;
}

}  // namespace

// The line filter's plan of each mask against the wildcard test: a line that matches holds one
// of the mask's literals (ASCII letters in either case) where the plan says, and for the plans
// whose literal is the whole answer, holding it is matching. Lines with a character that
// upper-cases into ASCII from outside it are left to the full test, so they are left out here.
void CompareFilterPlans(const std::vector<std::string_view>& lines,
                        const std::vector<std::string>& masks) {
  using Kind = quillon::MaskPlan::Kind;
  size_t work = 0;
  for (const std::string& typed : masks) {
    for (const bool unicode : {false, true}) {
      const std::string mask = unicode ? typed : quillon::Utf8ToAnsi(typed);
      const quillon::WildcardMask read(mask);
      if (!read.Valid()) continue;
      const quillon::MaskPlan plan = quillon::PlanMask(read);
      for (const std::string_view line : lines) {
        work += (mask.size() + 1) * (line.size() + 1);
        if (work > (size_t{1} << 22)) return;
        if (quillon::HasCharUpperCasedToAscii(line)) continue;
        const bool expected = quillon::MaskMatches(line, mask);
        if (plan.kind == Kind::kEveryLine) {
          FUZZ_CHECK(expected, "mask %s, planned for every line, misses %s", Escaped(mask).c_str(),
                     Escaped(line).c_str());
          continue;
        }
        if (plan.literals.empty()) continue;
        std::string folded(line.size(), '\0');
        quillon::AsciiUpperCopy(line, folded.data());
        bool holds = false;
        for (const std::string& literal : plan.literals) {
          const size_t length = literal.size();
          switch (plan.kind) {
            case Kind::kStartsWith:
              holds = holds || folded.starts_with(literal);
              break;
            case Kind::kEndsWith:
              holds = holds || folded.ends_with(literal);
              break;
            case Kind::kEquals:
              holds = holds || (folded.size() == length && folded == literal);
              break;
            default:
              holds = holds || folded.find(literal) != std::string::npos;
              break;
          }
        }
        if (expected) {
          FUZZ_CHECK(holds, "mask %s matches %s, which holds none of its literals",
                     Escaped(mask).c_str(), Escaped(line).c_str());
        }
        if (plan.kind != Kind::kConfirm && plan.kind != Kind::kEveryTest) {
          FUZZ_CHECK(holds == expected, "mask %s: literal %d, match %d on %s",
                     Escaped(mask).c_str(), holds, expected, Escaped(line).c_str());
        }
      }
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t split = std::min(input.find('\0'), input.size());
  const std::vector<std::string> masks = quillon::SplitTextLines(input.substr(0, split));
  const std::string source = split < input.size() ? input.substr(split + 1) : std::string();
  const std::vector<std::string_view> lines = CutLines(source);

  const size_t limitCode = flags >> 3;
  const size_t limit = limitCode == 31 ? SIZE_MAX : limitCode;
  const MatchPolicy firstPolicy = (flags & 4) ? MatchPolicy::FirstMatch : MatchPolicy::AllMatches;
  const MatchPolicy otherPolicy =
      firstPolicy == MatchPolicy::FirstMatch ? MatchPolicy::AllMatches : MatchPolicy::FirstMatch;

  // One matcher for every mode in turn, as a pass whose toggles change keeps it.
  quillon::MaskMatcher matcher(masks);
  for (unsigned step = 0; step < 4; ++step) {
    const unsigned mode = (flags + step) & 3;
    const MatchSettings settings{(mode & 1) != 0, (mode & 2) != 0};
    CompareRun(matcher, lines, masks, limit, firstPolicy, settings);
    CompareRun(matcher, lines, masks, limit, otherPolicy, settings);
    CompareAnyMatch(matcher, lines, masks, limit, settings);
  }

  // MatchLine, one pair at a time, in the first mode.
  const MatchSettings first{(flags & 1) != 0, (flags & 2) != 0};
  for (size_t i = 0; i < masks.size() && i < 16; ++i) {
    const std::string mask = first.unicodeMode ? masks[i] : quillon::Utf8ToAnsi(masks[i]);
    for (size_t l = 0; l < lines.size() && l < 16; ++l) {
      bool expected;
      try {
        expected = first.useSubstring ? !mask.empty() && lines[l].find(mask) != std::string::npos
                                      : quillon::MaskMatches(lines[l], mask);
      } catch (const quillon::CommandError&) {
        bool raised = false;
        try {
          matcher.MatchLine(lines[l], i, first);
        } catch (const quillon::CommandError&) {
          raised = true;
        }
        FUZZ_CHECK(raised, "MatchLine did not raise for mask %s", Escaped(mask).c_str());
        continue;
      }
      FUZZ_CHECK(matcher.MatchLine(lines[l], i, first) == expected, "MatchLine mask %zu line %zu",
                 i, l);
    }
  }

  CompareScanners(masks, source);
  CompareWildcards(lines, masks);
  CompareFilterPlans(lines, masks);
  return 0;
}
