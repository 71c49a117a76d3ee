#include "lineops/mask_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>

#include "lineops/ansi_code_page.h"
#include "lineops/wildcard.h"
#include "support/reference_lines.h"

namespace quillon {
namespace {

// The plain definition: convert the mask unless in Unicode mode, then a byte
// search or the wildcard test, mask by mask in list order.
std::vector<uint32_t> Reference(std::string_view line, const std::vector<std::string>& masks,
                                size_t limit, MatchPolicy policy, MatchSettings settings) {
  std::vector<uint32_t> matched;
  for (size_t i = 0; i < std::min(limit, masks.size()); ++i) {
    const std::string mask = settings.unicodeMode ? masks[i] : Utf8ToAnsi(masks[i]);
    const bool hit = settings.useSubstring
                         ? !mask.empty() && line.find(mask) != std::string_view::npos
                         : MaskMatches(line, mask);
    if (!hit) continue;
    matched.push_back(static_cast<uint32_t>(i));
    if (policy == MatchPolicy::FirstMatch) break;
  }
  return matched;
}

std::string RandomPiece(std::mt19937& random, size_t maxLength, bool wildcard) {
  static const std::vector<std::string> kPieces = {
      "a",   "b", "c", ".", "/", "A", "\xC3\xA9", "\xC3\x89", "\xFC", "\xC3\xBC", "\xE2\x82\xAC",
      "\x80"};
  static const std::vector<std::string> kWildPieces = {"*", "?", "[a-c]", "[!a]"};
  std::string piece;
  const size_t length = random() % (maxLength + 1);
  for (size_t i = 0; i < length; ++i) {
    if (wildcard && random() % 4 == 0) {
      piece += kWildPieces[random() % kWildPieces.size()];
    } else {
      piece += kPieces[random() % kPieces.size()];
    }
  }
  return piece;
}

// AnyMatch answers one mask for exactly the lines that match one, and a mask
// that the line matches.
void ExpectAnyMatchAgrees(MaskMatcher& matcher, std::span<const std::string_view> lines,
                          const std::vector<std::string>& masks, size_t limit,
                          MatchSettings settings) {
  LineMatches matches;
  matcher.MatchLines(lines, limit, MatchPolicy::AnyMatch, settings, matches);
  ASSERT_EQ(matches.known(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto got = matches.ForLine(i);
    const std::vector<uint32_t> all =
        Reference(lines[i], masks, limit, MatchPolicy::AllMatches, settings);
    ASSERT_EQ(got.size(), all.empty() ? 0u : 1u) << "line " << i << ": " << lines[i];
    if (!got.empty()) {
      EXPECT_NE(std::find(all.begin(), all.end(), got[0]), all.end()) << "line " << i;
    }
  }
}

TEST(MaskMatcherTest, AgreesWithThePlainDefinitionOnGeneratedLinesAndMasks) {
  std::mt19937 random(11);
  const char* kEnds[] = {"\n", "\r\n", "\r"};
  for (int round = 0; round < 200; ++round) {
    const bool wildcard = round % 4 == 3;
    std::vector<std::string> masks;
    const size_t maskCount = random() % 12;
    for (size_t i = 0; i < maskCount; ++i) masks.push_back(RandomPiece(random, 3, wildcard));
    std::string text;
    for (int i = 0; i < 40; ++i) text += RandomPiece(random, 12, false) + kEnds[random() % 3];
    const std::vector<std::string_view> lines = testing::CutLines(text);

    MaskMatcher matcher(masks);
    LineMatches matches;
    for (const bool unicode : {false, true}) {
      for (const MatchPolicy policy : {MatchPolicy::AllMatches, MatchPolicy::FirstMatch}) {
        const MatchSettings settings{!wildcard, unicode};
        const size_t limit = random() % (maskCount + 2);
        matcher.MatchLines(lines, limit, policy, settings, matches);
        ASSERT_EQ(matches.known(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
          const auto got = matches.ForLine(i);
          ASSERT_EQ(std::vector<uint32_t>(got.begin(), got.end()),
                    Reference(lines[i], masks, limit, policy, settings))
              << "round " << round << " line " << i << " unicode " << unicode;
        }
        ExpectAnyMatchAgrees(matcher, lines, masks, limit, settings);
        // A run that starts part-way, as after a toggle during a pass.
        const size_t from = lines.size() / 2;
        matcher.MatchLines(std::span(lines).subspan(from), limit, policy, settings, matches);
        for (size_t i = from; i < lines.size(); ++i) {
          const auto got = matches.ForLine(i - from);
          ASSERT_EQ(std::vector<uint32_t>(got.begin(), got.end()),
                    Reference(lines[i], masks, limit, policy, settings));
        }
      }
    }
  }
}

// Long lists of host names are found with the n-gram scanner, which passes
// over the rest of a line once it has a match: lines that hold several listed
// names, names that run into the next line, and names cut off by the end of
// the run are all answered as by the plain definition.
TEST(MaskMatcherTest, AnyMatchOfALongListAnswersEveryLine) {
  std::mt19937 random(5);
  std::vector<std::string> masks;
  for (int i = 0; i < 6000; ++i) {
    std::string name;
    const size_t length = 4 + random() % 9;
    for (size_t k = 0; k < length; ++k) name += "abcde.-"[random() % 7];
    masks.push_back(name);
  }
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    const int pieces = static_cast<int>(random() % 4);
    for (int k = 0; k < pieces; ++k) {
      text += random() % 2 ? masks[random() % masks.size()] : std::string("xyz/");
      text += "abcde.-/"[random() % 8];
    }
    text += "\n";
  }
  const std::vector<std::string_view> lines = testing::CutLines(text);
  MaskMatcher matcher(masks);
  for (const size_t limit : {masks.size(), size_t{255}}) {
    ExpectAnyMatchAgrees(matcher, lines, masks, limit, {true, true});
  }
}

// Lines that match many masks each are answered a piece at a time when asked
// to hold fewer answers: every piece holds whole lines, at least one, and no
// more answers than allowed, and the pieces together give every line's answers.
TEST(MaskMatcherTest, BoundedAnswersComeInPiecesThatAgreeWithTheWhole) {
  std::mt19937 random(5);
  std::string text;
  for (int i = 0; i < 300; ++i) {
    // Stretches of lines that match all masks, none, or a few.
    const int stretch = (i / 40) % 3;
    text += stretch == 0 ? "abcab" : stretch == 1 ? "zz" : RandomPiece(random, 6, false);
    text += "\n";
  }
  const std::vector<std::string_view> lines = testing::CutLines(text);
  struct Case {
    bool wildcard;
    std::vector<std::string> masks;
    size_t maxMatches;
  };
  const std::vector<std::string> letters = {"a", "b", "c", "ab", "ca", "a", "bc"};
  const std::vector<std::string> wild = {"*a*", "*b*", "a*", "*c*b", "z", "b?c*", "*ab*"};
  const std::vector<Case> cases = {
      {false, letters, 1},   {false, letters, 7}, {false, letters, 8},
      {false, letters, 100}, {true, wild, 1},     {true, wild, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "wildcard " << c.wildcard << " maxMatches " << c.maxMatches);
    MaskMatcher matcher(c.masks);
    const MatchSettings settings{!c.wildcard, false};
    const size_t limit = c.masks.size();
    LineMatches matches;
    size_t pieces = 0;
    for (size_t from = 0; from < lines.size(); from += matches.known(), ++pieces) {
      matcher.MatchLines(std::span(lines).subspan(from), limit, MatchPolicy::AllMatches, settings,
                         matches, c.maxMatches);
      ASSERT_FALSE(matches.error());
      ASSERT_GE(matches.known(), 1u);
      ASSERT_LE(matches.matchCount(), c.maxMatches + limit);
      for (size_t i = 0; i < matches.known(); ++i) {
        const auto got = matches.ForLine(i);
        ASSERT_EQ(std::vector<uint32_t>(got.begin(), got.end()),
                  Reference(lines[from + i], c.masks, limit, MatchPolicy::AllMatches, settings))
            << "line " << from + i;
      }
    }
    // Dense stretches cannot fit in one piece, the sparse ones are not cut up.
    EXPECT_GT(pieces, 1u);
    EXPECT_LT(pieces, lines.size());
  }
}

TEST(MaskMatcherTest, SubstringAndWildcardOnTheSameMasks) {
  const std::string text = "http://example.com/a\nHTTP://EXAMPLE.COM/A\n.com/\n\n";
  const std::vector<std::string_view> lines = testing::CutLines(text);
  MaskMatcher matcher({".com/", "*.com/*", ""});
  EXPECT_TRUE(matcher.MatchLine(lines[0], 0, {true, false}));
  EXPECT_FALSE(matcher.MatchLine(lines[1], 0, {true, false}));
  EXPECT_FALSE(matcher.MatchLine(lines[0], 0, {false, false}));
  EXPECT_TRUE(matcher.MatchLine(lines[2], 0, {false, false}));
  EXPECT_TRUE(matcher.MatchLine(lines[1], 1, {false, false}));
  EXPECT_FALSE(matcher.MatchLine(lines[3], 2, {true, false}));  // empty mask never as substring
  EXPECT_TRUE(matcher.MatchLine(lines[3], 2, {false, false}));  // but matches an empty line
}

TEST(MaskMatcherTest, AnsiConversionDecidesWhichEncodingMatches) {
  const std::string text =
      "gr\xFC\xDF"
      "e\ngr\xC3\xBC\xC3\x9F"
      "e\n";  // Windows-1252, then UTF-8
  const std::vector<std::string_view> lines = testing::CutLines(text);
  MaskMatcher matcher({"\xC3\xBC"});  // ü as typed
  EXPECT_TRUE(matcher.MatchLine(lines[0], 0, {true, false}));
  EXPECT_FALSE(matcher.MatchLine(lines[1], 0, {true, false}));
  EXPECT_FALSE(matcher.MatchLine(lines[0], 0, {true, true}));
  EXPECT_TRUE(matcher.MatchLine(lines[1], 0, {true, true}));
}

TEST(MaskMatcherTest, InvalidMaskStopsAtTheLineThatReachesIt) {
  const std::string text = "apple\nbread\napple\n";
  const std::vector<std::string_view> lines = testing::CutLines(text);
  MaskMatcher matcher({"a*", "[z-a]"});
  LineMatches matches;
  matcher.MatchLines(lines, 2, MatchPolicy::FirstMatch, {false, false}, matches);
  EXPECT_EQ(matches.known(), 1u);  // "apple" matched the first mask and never reached the second
  ASSERT_TRUE(matches.error());
  try {
    std::rethrow_exception(matches.error());
  } catch (const InvalidMaskError& error) {
    EXPECT_STREQ(error.what(), "The char set in mask \"[z-a]\" is not valid!");
  }
  matcher.MatchLines(lines, 2, MatchPolicy::AllMatches, {false, false}, matches);
  EXPECT_EQ(matches.known(), 0u);
  // As substrings the same texts are plain text.
  matcher.MatchLines(lines, 2, MatchPolicy::AllMatches, {true, false}, matches);
  EXPECT_EQ(matches.known(), 3u);
}

}  // namespace
}  // namespace quillon
