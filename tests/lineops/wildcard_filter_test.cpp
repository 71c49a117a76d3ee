#include "lineops/wildcard_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "lineops/ansi_code_page.h"
#include "lineops/mask_matcher.h"
#include "lineops/upper_case.h"
#include "lineops/utf8_char.h"
#include "lineops/wildcard.h"
#include "support/reference_lines.h"

namespace quillon {
namespace {

using Kind = MaskPlan::Kind;

// The filter trusts that no character outside ASCII upper-cases into it, but for the two that
// HasCharUpperCasedToAscii looks for.
TEST(WildcardFilterTest, OnlyTheKnownCharactersUpperCaseIntoAscii) {
  for (int32_t code_point = 0x80; code_point <= 0x10FFFF; ++code_point) {
    if (code_point >= 0xD800 && code_point <= 0xDFFF) continue;
    std::string character;
    AppendUtf8(code_point, character);
    std::string upper;
    AppendUpperCaseChar(character, upper);
    const bool to_ascii = upper.size() == 1;
    EXPECT_EQ(to_ascii, HasCharUpperCasedToAscii(character)) << std::hex << code_point;
  }
  EXPECT_TRUE(HasCharUpperCasedToAscii("ab\xC4\xB1"));
  EXPECT_FALSE(HasCharUpperCasedToAscii("abIS\xC4\xB0"));
}

TEST(WildcardFilterTest, PlansMasksByTheirLiterals) {
  struct Case {
    std::string mask;
    Kind kind;
    std::vector<std::string> literals;
  };
  const Case cases[] = {
      {"*", Kind::kEveryLine, {}},
      {"***", Kind::kEveryLine, {}},
      {"", Kind::kEveryTest, {}},
      {"?*", Kind::kEveryTest, {}},
      {"[0-9", Kind::kEveryTest, {}},  // invalid: tested, so that it fails where it should
      {"*\xC3\xA9*", Kind::kEveryTest, {}},
      {"*[!a]*", Kind::kEveryTest, {}},
      {"*.com/*", Kind::kContains, {".COM/"}},
      {"Http://*", Kind::kStartsWith, {"HTTP://"}},
      {"*.txt", Kind::kEndsWith, {".TXT"}},
      {"abc", Kind::kEquals, {"ABC"}},
      {"*.[cn]o[mt]/*", Kind::kContains, {".COM/", ".COT/", ".NOM/", ".NOT/"}},
      {"*x[a-z]*", Kind::kConfirm, {"X"}},  // 26 members: too many literals
      {"*[a.]*", Kind::kContains, {".", "A"}},
      {"*a?bc*", Kind::kConfirm, {"BC"}},
      {"*ab*cd*", Kind::kConfirm, {"AB"}},
      {"ab*cd", Kind::kConfirm, {"AB"}},
      {"*caf\xC3\xA9*", Kind::kConfirm, {"CAF"}},
      {"\xC4\xB1s*", Kind::kStartsWith, {"IS"}},  // dotless i is upper-cased to I first
  };
  for (const Case& c : cases) {
    const MaskPlan plan = PlanMask(WildcardMask(c.mask));
    EXPECT_EQ(plan.kind, c.kind) << c.mask;
    EXPECT_EQ(plan.literals, c.literals) << c.mask;
  }
}

// Pieces that trouble a case-folding filter: letters whose upper case comes from outside
// ASCII (dotless i, long s), the Kelvin sign and sharp s whose case partners are ASCII or
// become two letters, Windows-1252 bytes, broken UTF-8, and text that fits the sets below.
const std::vector<std::string> kLinePieces = {
    "a",        "A",        "i",        "I",    "\xC4\xB1", "\xC4\xB0",
    "s",        "S",        "\xC5\xBF", "k",    "K",        "\xE2\x84\xAA",
    "\xC3\x9F", "\xC3\xA9", "\xC3\x89", "\xE9", "\xC9",     "\xFF",
    "\x80",     ".",        "/",        "com",  "COM",      "n",
    "-",        "x"};
const std::vector<std::string> kMaskPieces = {
    "a",        "i",    "I",    "s",    "S",    "\xC4\xB1", "\xC5\xBF", "k",          "\xC3\xA9",
    "\xC3\x89", "\xE9", ".",    "/",    "com",  "x",        "-",        "*",          "*",
    "*",        "?",    "[cn]", "[is]", "[!a]", "[a-c]",    "[i-k]",    "[\xC3\xA9]", "[a-"};

std::string Join(std::mt19937& random, const std::vector<std::string>& pieces, size_t max) {
  std::string out;
  for (size_t n = random() % (max + 1); n > 0; --n) out += pieces[random() % pieces.size()];
  return out;
}

// What testing every line against every mask in list order gives: the answers of the lines,
// and the line at which an invalid mask is reached, if one is.
struct Expected {
  std::vector<std::vector<uint32_t>> answers;
  std::optional<size_t> failedLine;
};

Expected TestOneByOne(MaskMatcher& oracle, std::span<const std::string_view> lines, size_t limit,
                      MatchPolicy policy, MatchSettings settings) {
  Expected expected;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<uint32_t> answers;
    try {
      for (size_t m = 0; m < std::min(limit, oracle.size()); ++m) {
        if (!oracle.MatchLine(lines[i], m, settings)) continue;
        answers.push_back(static_cast<uint32_t>(m));
        if (policy == MatchPolicy::FirstMatch) break;
      }
    } catch (const InvalidMaskError&) {
      expected.failedLine = i;
      return expected;
    }
    expected.answers.push_back(std::move(answers));
  }
  return expected;
}

TEST(WildcardFilterTest, MatchLinesAgreesWithTheExactTestOnTroublesomeMasks) {
  std::mt19937 random(13);
  const char* kEnds[] = {"\n", "\r\n", "\r"};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> masks;
    const size_t mask_count = 1 + random() % 20;
    for (size_t i = 0; i < mask_count; ++i) {
      std::string mask = Join(random, kMaskPieces, 5);
      if (round % 3 != 0) {
        // Mostly valid: an invalid mask ends the comparison at the first line.
        while (!WildcardMask(mask).Valid() || !WildcardMask(Utf8ToAnsi(mask)).Valid()) {
          mask = Join(random, kMaskPieces, 5);
        }
      }
      masks.push_back(mask);
    }
    std::string text;
    for (int i = 0; i < 60; ++i) {
      // Some lines are made from a mask's own text, so that masks match often.
      std::string line =
          random() % 3 == 0 ? masks[random() % masks.size()] : Join(random, kLinePieces, 10);
      for (char& c : line) {
        if (c == '*' || c == '?' || c == '[' || c == ']') c = kLinePieces[random() % 4][0];
      }
      text.append(line).append(kEnds[random() % 3]);
    }
    const std::vector<std::string_view> lines = testing::CutLines(text);

    MaskMatcher matcher(masks);
    MaskMatcher oracle(masks);
    LineMatches matches;
    for (const bool unicode : {false, true}) {
      for (const MatchPolicy policy : {MatchPolicy::AllMatches, MatchPolicy::FirstMatch}) {
        const MatchSettings settings{false, unicode};
        const size_t limit = 1 + random() % (mask_count + 1);
        const Expected expected = TestOneByOne(oracle, lines, limit, policy, settings);
        matcher.MatchLines(lines, limit, policy, settings, matches);
        ASSERT_EQ(matches.known(), expected.answers.size()) << "round " << round;
        EXPECT_EQ(matches.error() != nullptr, expected.failedLine.has_value());
        for (size_t i = 0; i < matches.known(); ++i) {
          const auto got = matches.ForLine(i);
          ASSERT_EQ(std::vector<uint32_t>(got.begin(), got.end()), expected.answers[i])
              << "round " << round << " line " << i << " \"" << lines[i] << "\" unicode "
              << unicode;
        }
      }
    }
  }
}

// Many masks that share literals, with the answers of the lines held to a bound: the pieces
// agree with the exact test line by line.
TEST(WildcardFilterTest, ManyMasksSharingLiteralsAgreeWithTheExactTest) {
  std::mt19937 random(5);
  std::vector<std::string> kValidPieces;
  for (const std::string& piece : kMaskPieces) {
    if (WildcardMask(piece).Valid() && WildcardMask(Utf8ToAnsi(piece)).Valid()) {
      kValidPieces.push_back(piece);
    }
  }
  std::vector<std::string> masks;
  for (int i = 0; i < 400; ++i) {
    std::string mask = "*";
    mask.append(std::to_string(i % 37)).append("*").append(Join(random, kValidPieces, 2));
    masks.push_back(mask.append("*"));
  }
  masks.push_back("*");
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text.append(std::to_string(random() % 1000)).append(Join(random, kLinePieces, 6));
    text.append(std::to_string(random() % 100)).append("\n");
  }
  const std::vector<std::string_view> lines = testing::CutLines(text);
  MaskMatcher matcher(masks);
  MaskMatcher oracle(masks);
  LineMatches matches;
  for (const bool unicode : {false, true}) {
    const MatchSettings settings{false, unicode};
    const Expected expected =
        TestOneByOne(oracle, lines, masks.size(), MatchPolicy::AllMatches, settings);
    ASSERT_FALSE(expected.failedLine.has_value());
    size_t from = 0;
    while (from < lines.size()) {
      matcher.MatchLines(std::span(lines).subspan(from), masks.size(), MatchPolicy::AllMatches,
                         settings, matches, 5000);
      ASSERT_GT(matches.known(), 0u);
      ASSERT_LE(matches.matchCount(), 5000 + masks.size());
      for (size_t i = 0; i < matches.known(); ++i) {
        const auto got = matches.ForLine(i);
        ASSERT_EQ(std::vector<uint32_t>(got.begin(), got.end()), expected.answers[from + i])
            << "line " << from + i;
      }
      from += matches.known();
    }
  }
}

}  // namespace
}  // namespace quillon
