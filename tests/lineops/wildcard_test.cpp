#include "lineops/wildcard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lineops/ansi_code_page.h"
#include "lineops/upper_case.h"

namespace quillon {
namespace {

// The result of one test: the answer, or the text of the error it raised.
struct Outcome {
  bool matched = false;
  std::optional<std::string> error;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << (outcome.error ? "error: " + *outcome.error
                               : std::string(outcome.matched ? "match" : "no match"));
}

template <typename Test>
Outcome Capture(Test test) {
  try {
    return {test(), std::nullopt};
  } catch (const InvalidMaskError& error) {
    return {false, error.what()};
  }
}

std::string Escaped(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

// --- A reference matcher that follows the definition word by word: slow and recursive. ---

size_t ReferenceCharLength(std::string_view s, size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  size_t continuations = 0;
  if (lead >= 0xC0 && lead <= 0xDF) continuations = 1;
  if (lead >= 0xE0 && lead <= 0xEF) continuations = 2;
  if (lead >= 0xF0 && lead <= 0xF7) continuations = 3;
  if (i + continuations >= s.size()) return 1;
  for (size_t k = 1; k <= continuations; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return continuations + 1;
}

unsigned char ReferenceAsciiUpper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? c - 32 : c;
}

struct ReferenceSet {
  std::set<unsigned char> members;
  bool negated = false;
  size_t end = 0;  // Mask position after the `]`.
};

std::optional<ReferenceSet> ReferenceReadSet(std::string_view mask, size_t i) {
  ReferenceSet set;
  ++i;
  if (i < mask.size() && mask[i] == '!') {
    set.negated = true;
    ++i;
  }
  std::optional<unsigned char> latest_single;
  for (;;) {
    if (i >= mask.size() || ReferenceCharLength(mask, i) > 1) return std::nullopt;
    const auto c = static_cast<unsigned char>(mask[i]);
    if (c == ']') break;
    if (c == '-') {
      if (!latest_single || i + 1 >= mask.size() || ReferenceCharLength(mask, i + 1) > 1) {
        return std::nullopt;
      }
      const int from = ReferenceAsciiUpper(*latest_single);
      const int to = ReferenceAsciiUpper(static_cast<unsigned char>(mask[i + 1]));
      for (int b = from; b <= to; ++b) set.members.insert(static_cast<unsigned char>(b));
      i += 2;
    } else {
      latest_single = c;
      if (i + 1 >= mask.size() || mask[i + 1] != '-') set.members.insert(ReferenceAsciiUpper(c));
      ++i;
    }
  }
  if (set.members.empty()) return std::nullopt;
  set.end = i + 1;
  return set;
}

bool ReferenceMatch(const std::vector<std::string>& text, size_t t, std::string_view mask,
                    size_t m) {
  if (m == mask.size()) return t == text.size();
  if (mask[m] == '*') {
    for (size_t skip = t; skip <= text.size(); ++skip) {
      if (ReferenceMatch(text, skip, mask, m + 1)) return true;
    }
    return false;
  }
  if (t == text.size()) return false;
  if (mask[m] == '?') return ReferenceMatch(text, t + 1, mask, m + 1);
  if (mask[m] == '[') {
    const ReferenceSet set = *ReferenceReadSet(mask, m);
    const bool single = text[t].size() == 1;
    const bool member = single && set.members.count(static_cast<unsigned char>(text[t][0]));
    return single && member != set.negated && ReferenceMatch(text, t + 1, mask, set.end);
  }
  const size_t length = ReferenceCharLength(mask, m);
  return UpperCaseUtf8(mask.substr(m, length)) == text[t] &&
         ReferenceMatch(text, t + 1, mask, m + length);
}

Outcome ReferenceOutcome(std::string_view text, std::string_view mask) {
  for (size_t m = 0; m < mask.size();) {
    if (mask[m] != '[') {
      m += ReferenceCharLength(mask, m);
      continue;
    }
    const std::optional<ReferenceSet> set = ReferenceReadSet(mask, m);
    if (!set) return {false, "The char set in mask \"" + std::string(mask) + "\" is not valid!"};
    m = set->end;
  }
  std::vector<std::string> chars;
  for (size_t t = 0; t < text.size();) {
    const size_t length = ReferenceCharLength(text, t);
    chars.push_back(UpperCaseUtf8(text.substr(t, length)));
    t += length;
  }
  return {ReferenceMatch(chars, 0, mask, 0), std::nullopt};
}

// --- Fixed cases ---

struct MatchCase {
  std::string text;
  std::string mask;
  bool matches;
};

TEST(MaskMatchesTest, FixedCases) {
  const MatchCase cases[] = {
      // Anchored and without regard to case, unlike a substring search.
      {"http://example.com/a", ".com/", false},
      {"HTTP://EXAMPLE.COM/A", ".com/", false},
      {"http://example.com/a", "*.com/*", true},
      {"HTTP://EXAMPLE.COM/A", "*.com/*", true},
      {".CoM/", ".com/", true},
      {"http://example.net/a", "*.com/*", false},
      // Empty text and empty mask.
      {"", "", true},
      {"x", "", false},
      {"", "*", true},
      {"", "***", true},
      {"", "?", false},
      {"", "*?", false},
      {"anything at all", "*", true},
      // Characters: one UTF-8 sequence, or one byte where the sequence is broken.
      {"\xC3\xA9", "?", true},  // é
      {"\xC3\xA9", "??", false},
      {"\xF0\x9F\x98\x80", "?", true},  // emoji
      {"ab", "?", false},
      {"\xC3", "?", true},       // lead byte alone
      {"\xE2\x82", "??", true},  // truncated sequence: two characters
      {"\xC1\xA1", "?", true},   // overlong form: one character
      {"\xC1\xA1", "a", false},  // ... but never read as 'a'
      // A set matches one single-byte character.
      {"a1", "[!0-9]*", true},
      {"1a", "[!0-9]*", false},
      {"\xC3\xA9z", "[!0-9]*", false},  // multi-byte first character
      {"\xE9z", "[!0-9]*", true},       // Latin-1 é is a single byte
      {"\xC3", "[\xC3]", true},         // a lone lead byte is a single-byte member
      {"\xC3\xA9", "[\xC3]", false},
      // Letter case: Unicode for text and plain characters, ASCII for sets.
      {"\xC3\x89", "\xC3\xA9", true},  // é matches É
      {"\xC3\xA9", "\xC3\x89", true},
      {"\xC3\xA9", "e", false},
      {"\xC4\xB1", "i", true},               // ı upper-cases to I
      {"\xC4\xB1", "[i]", true},             // ... a single byte once upper-cased
      {"\xC9\x90x", "\xE2\xB1\xAF?", true},  // ɐ matches Ɐ although lengths differ
      {"q", "[a-z]", true},
      {"Q", "[a-z]", true},
      {"q", "[A-Z]", true},
      {"q", "[Q]", true},
      {"[", "[a-z]", false},  // '[' lies between Z and a
      {"_", "[A-z]", false},  // z folds to Z, so the range is A to Z
      // Ranges.
      {"d", "[a-c-e]", true},  // later range starts from 'a' again
      {"f", "[a-c-e]", false},
      {"b", "[c-a-e]", false},  // ... from 'c', not from the end 'a'
      {"d", "[c-a-e]", true},
      {"]", "[Z-]]", true},  // ']' right after '-' ends the range
      {"\\", "[Z-]]", true},
      {"^", "[Z-]]", false},
      {"x", "[xz-a]", true},  // 'z' only starts a range, which is empty
      {"z", "[xz-a]", false},
      {"-", "[+--]", true},  // '-' as a range end
      {"-", "[!a]", true},
      {"!", "[a!]", true},  // '!' later in a set is a member
      {"*", "[*?]", true},
      {"x", "[*?]", false},
      // Search.
      {"abc", "a*c", true},
      {"abcd", "a*c", false},
      {"abcbc", "*bc", true},
      {"aXbXc", "*b*c", true},
      {"abab", "*ab*ab", true},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*pi?", false},
      {"]-!", "]-!", true},                // outside a set these are plain characters
      {"x\xE2\x82\xAC", "*\xAC*", false},  // a lone byte is not part of €
      {"\xE2\x82\xAC", "*\xE2\x82\xAC*", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MaskMatches(c.text, c.mask), c.matches)
        << "text " << Escaped(c.text) << ", mask " << Escaped(c.mask);
  }
}

TEST(MaskMatchesTest, InvalidSetsRaiseTheMessageWhateverTheText) {
  const std::string masks[] = {
      "[a-",
      "[]",
      "[!]",
      "[-a]",
      "[!-a]",
      "[z-a]",
      "[!z-a]",
      "[abc",
      "[",
      "[a-]",
      "\xC3\xA9[\xC3\xA9]",
      "[a-\xC3\xA9]",
      "[\xC3\xA9-z]",
      "*.com/[]*",
      "x[a]y[",
      "[--a]",
  };
  for (const std::string& mask : masks) {
    const WildcardMask read_mask(mask);  // reading alone never raises
    EXPECT_FALSE(read_mask.Valid()) << Escaped(mask);
    EXPECT_EQ(read_mask.MinChars(), 0u);
    EXPECT_EQ(read_mask.MaxChars(), SIZE_MAX);
    const std::string expected = "The char set in mask \"" + mask + "\" is not valid!";
    // The empty text and a very long one lie outside any bounds the mask could have.
    for (const std::string& text :
         std::vector<std::string>{"", "x", "\xC3\xA9", std::string(1000, 'a')}) {
      EXPECT_EQ(Capture([&] { return MaskMatches(text, mask); }), (Outcome{false, expected}))
          << Escaped(mask);
      WildcardText line;
      line.Assign(text);
      EXPECT_EQ(Capture([&] { return read_mask.Matches(line); }), (Outcome{false, expected}))
          << Escaped(mask);
    }
  }
}

TEST(MaskMatchesTest, AQuestionMarkFromTheAnsiConversionMatchesAnyCharacter) {
  const std::string mask = Utf8ToAnsi("*\xE4\xB8\xAD\xE6\x96\x87.txt");  // CJK
  EXPECT_EQ(mask, "*??.txt");
  EXPECT_TRUE(MaskMatches("a/xy.TXT", mask));
  EXPECT_FALSE(MaskMatches("x.txt", mask));
}

TEST(MaskMatchesTest, ManyStarsOnALongLineStayFast) {
  std::string mask;
  for (int i = 0; i < 30; ++i) mask += "*a";
  std::string ascii(20000, 'a');
  std::string wide;
  for (int i = 0; i < 5000; ++i) wide += "\xC3\xA9";
  EXPECT_FALSE(MaskMatches(ascii, mask + "*b"));
  EXPECT_TRUE(MaskMatches(ascii, mask + "*"));
  EXPECT_TRUE(MaskMatches(ascii + "b", mask + "*b"));
  EXPECT_FALSE(MaskMatches(wide, "*\xC3\xA9*\xC3\xA9*\xC3\xA9*\xC3\xA9*\xC3\xA9*x"));
  EXPECT_TRUE(MaskMatches(wide + "x", "*\xC3\xA9*\xC3\xA9*\xC3\xA9*\xC3\xA9*\xC3\xA9*x"));
}

struct Bounds {
  std::string mask;
  size_t min_chars;
  size_t max_chars;
};

TEST(WildcardMaskTest, BoundsCountCharactersOtherThanAnyText) {
  const Bounds cases[] = {
      {"", 0, 0},
      {"*", 0, SIZE_MAX},
      {"a?[bc]", 3, 3},
      {"a**b*", 2, SIZE_MAX},
      {"\xC3\xA9\xF0\x9F\x98\x80", 2, 2},
      {"[!a-c-e]*[x]", 2, SIZE_MAX},
  };
  for (const Bounds& c : cases) {
    const WildcardMask mask(c.mask);
    EXPECT_TRUE(mask.Valid());
    EXPECT_EQ(mask.Text(), c.mask);
    EXPECT_EQ(mask.MinChars(), c.min_chars) << c.mask;
    EXPECT_EQ(mask.MaxChars(), c.max_chars) << c.mask;
  }
}

TEST(WildcardTextTest, CountsCharactersAndForgetsThePreviousLine) {
  WildcardText text;
  text.Assign("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3z");  // a é € emoji, lone lead, z
  EXPECT_EQ(text.CharCount(), 6u);
  EXPECT_TRUE(WildcardMask("A????Z").Matches(text));
  text.Assign("ab");
  EXPECT_EQ(text.CharCount(), 2u);
  EXPECT_TRUE(WildcardMask("AB").Matches(text));
  EXPECT_FALSE(WildcardMask("A????Z").Matches(text));
  text.Assign("");
  EXPECT_EQ(text.CharCount(), 0u);
  EXPECT_TRUE(WildcardMask("*").Matches(text));
}

TEST(WildcardTextTest, UpperCasesLikeUpperCaseUtf8) {
  std::string all_ascii;
  for (int byte = 0; byte < 0x80; ++byte) all_ascii.push_back(static_cast<char>(byte));
  const std::string lines[] = {
      all_ascii,
      all_ascii.substr(3) + all_ascii,  // another alignment of the 8-byte steps
      "http://www.example.com/path?q=Zz@[`{" + all_ascii,
      all_ascii + "\xC3\xA9" + all_ascii,
      "abcdefgh\xE9" + all_ascii,                    // single-byte characters only
      "abcdefgh\xC4\xB1ijklmnop\xC9\x90qrstuvwxyz",  // shrinking and growing characters
  };
  WildcardText text;
  for (const std::string& line : lines) {
    text.Assign(line);
    EXPECT_EQ(text.UpperBytes(), UpperCaseUtf8(line)) << Escaped(line);
  }
}

// --- Random texts and masks against the reference ---

class RandomPieces {
 public:
  explicit RandomPieces(uint32_t seed) : engine_(seed) {}

  std::string Join(const std::vector<std::string>& pieces, size_t max_count) {
    std::string out;
    const size_t count = std::uniform_int_distribution<size_t>(0, max_count)(engine_);
    for (size_t i = 0; i < count; ++i) out += Pick(pieces);
    return out;
  }
  const std::string& Pick(const std::vector<std::string>& pieces) {
    return pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(engine_)];
  }
  bool Chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(engine_) < percent; }

 private:
  std::mt19937 engine_;
};

// Single letters, digits, well-formed and broken UTF-8; joined pieces may form new sequences.
const std::vector<std::string> kTextPieces = {
    "a",
    "b",
    "A",
    "z",
    "i",
    "1",
    "-",
    "]",
    "!",
    "*",
    "?",
    "[",
    ".",
    "\xC3\xA9",
    "\xC3\x89",
    "\xC4\xB1",
    "\xC3\x9F",
    "\xC9\x90",
    "\xE2\xB1\xAF",
    "\xE2\x82\xAC",
    "\xF0\x9F\x98\x80",
    "\xC3",
    "\x80",
    "\xE9",
    "\xC1\xA1",
    "\xE2\x82",
    "\xFF",
    "\xAC",
};
const std::vector<std::string> kMaskPieces = {
    "*",
    "*",
    "?",
    "?",
    "[",
    "[",
    "[!",
    "]",
    "]",
    "-",
    "-",
    "!",
    "a",
    "B",
    "z",
    "i",
    "1",
    ".",
    "\xC3\xA9",
    "\xC3\x89",
    "\xC4\xB1",
    "\xE2\xB1\xAF",
    "\xF0\x9F\x98\x80",
    "\xC3",
    "\x80",
    "\xE9",
    "\xC1\xA1",
    "[a-z]",
    "[!0-9]",
    "[a-c-e]",
    "[Z-]]",
    "[\xE9\xC3]",
    "[!-]",
};
// Mostly ASCII, which a byte search may answer, and some bytes that it must not.
const std::vector<std::string> kLiteralPieces = {"a", "B", "z",    "i",    "1",    ".",       "-",
                                                 "]", "!", "\x80", "\xAC", "\xC3", "\xC3\xA9"};

TEST(MaskMatchesTest, AgreesWithTheReferenceOnRandomTextsAndMasks) {
  RandomPieces random(20240611);
  WildcardText line;  // reused, as the matcher reuses it from line to line
  int matched = 0;
  int raised = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string mask = random.Join(kMaskPieces, 7);
    if (random.Chance(20)) {
      // The shape that is answered by a byte search.
      mask = "*";
      mask += random.Join(kLiteralPieces, 4);
      mask += "*";
    }
    const WildcardMask read_mask(mask);
    for (int k = 0; k < 8; ++k) {
      const std::string text = random.Join(kTextPieces, 9);
      const Outcome expected = ReferenceOutcome(text, mask);
      line.Assign(text);
      ASSERT_EQ(Capture([&] { return read_mask.Matches(line); }), expected)
          << "text " << Escaped(text) << ", mask " << Escaped(mask);
      ASSERT_EQ(Capture([&] { return MaskMatches(text, mask); }), expected)
          << "text " << Escaped(text) << ", mask " << Escaped(mask);
      matched += expected.matched;
      raised += expected.error.has_value();
    }
  }
  // Both answers and errors must have been exercised for the comparison to mean anything.
  EXPECT_GT(matched, 1000);
  EXPECT_GT(raised, 1000);
}

}  // namespace
}  // namespace quillon
