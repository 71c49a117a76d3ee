#include "lineops/prepare_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lineops/errors.h"

namespace quillon {
namespace {

std::string Prepare(std::string_view line, std::string_view setting) {
  return std::string(PrepareLine(line, ParsePrepareRule(setting)));
}

std::string ParseError(std::string_view setting) {
  try {
    ParsePrepareRule(setting);
  } catch (const CommandError& error) {
    return error.what();
  }
  return "no error";
}

// Reverse the line when counting from the end, find, cut by 1-based positions, reverse back.
std::string ReferencePrepare(const std::string& line, const PrepareRule& rule) {
  std::string work = line;
  if (rule.fromEnd) std::reverse(work.begin(), work.end());
  size_t position = 0;  // 1-based, 0 = not found
  unsigned seen = 0;
  for (size_t i = 0; i < work.size() && rule.occurrence > 0; ++i) {
    if (static_cast<uint8_t>(work[i]) == rule.searchChar && ++seen == rule.occurrence) {
      position = i + 1;
      break;
    }
  }
  if (position == 0) return "";
  size_t first;
  size_t last;  // inclusive, 1-based
  if (rule.returnSide) {
    first = 1;
    last = rule.includeChar ? position : position - 1;
  } else {
    first = rule.includeChar ? position : position + 1;
    last = work.size();
  }
  std::string part = first <= last ? work.substr(first - 1, last - first + 1) : "";
  if (rule.fromEnd) std::reverse(part.begin(), part.end());
  return part;
}

TEST(PrepareLineTest, WorkedExamplesOnAnAddress) {
  const std::string line = "http://example.com/dir/page.html";
  struct Case {
    const char* setting;
    const char* expected;
  };
  const Case cases[] = {
      {"/3010", "http://example.com"},
      {"/3011", "http://example.com/"},
      {"/3000", "dir/page.html"},
      {"/3001", "/dir/page.html"},
      {"/1110", "page.html"},
      {"/1111", "/page.html"},
      {"/1100", "http://example.com/dir"},
      {"/1101", "http://example.com/dir/"},
      {"/2110", "dir/page.html"},
      {".1110", "html"},
      {"/1010", "http:"},
      {"/5010", ""},
      {"/0010", ""},
      {"h1010", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Prepare(line, c.setting), c.expected) << c.setting;
}

TEST(PrepareLineTest, AllEightCombinationsOnAsymmetricLine) {
  // The second '-' from the start (index 4) and from the end (index 6) differ.
  const std::string line = "ab-c-d-e-f";
  struct Case {
    const char* setting;
    const char* expected;
  };
  const Case cases[] = {
      {"-2010", "ab-c"}, {"-2011", "ab-c-"}, {"-2000", "d-e-f"},  {"-2001", "-d-e-f"},
      {"-2110", "e-f"},  {"-2111", "-e-f"},  {"-2100", "ab-c-d"}, {"-2101", "ab-c-d-"},
  };
  for (const Case& c : cases) EXPECT_EQ(Prepare(line, c.setting), c.expected) << c.setting;
}

TEST(PrepareLineTest, ResultIsAViewIntoTheLine) {
  const std::string line = "a/b/c";
  const std::string_view part = PrepareLine(line, ParsePrepareRule("/1100"));
  EXPECT_EQ(part, "a/b");
  EXPECT_EQ(part.data(), line.data());
}

TEST(PrepareLineTest, NothingFoundOrNothingLeftGivesEmpty) {
  const char* settings[] = {"/1010", "/1011", "/1000", "/1001", "/1110", "/1111",
                            "/1100", "/1101", "/9010", "/0011", "/0111", "/0000"};
  for (const char* setting : settings) {
    EXPECT_EQ(Prepare("", setting), "") << "empty line, " << setting;
    EXPECT_EQ(Prepare("no slash here", setting), "") << setting;
  }
  EXPECT_EQ(Prepare("a/b/c", "/0010"), "");
  EXPECT_EQ(Prepare("a/b/c", "/3010"), "");
  EXPECT_EQ(Prepare("a/b/c", "/3110"), "");
  // Found, but the requested side of the first or last byte holds nothing.
  EXPECT_EQ(Prepare("/abc", "/1010"), "");
  EXPECT_EQ(Prepare("/abc", "/1100"), "");
  EXPECT_EQ(Prepare("abc/", "/1000"), "");
  EXPECT_EQ(Prepare("abc/", "/1110"), "");
  // Including the character makes the same cuts non-empty.
  EXPECT_EQ(Prepare("/abc", "/1011"), "/");
  EXPECT_EQ(Prepare("abc/", "/1111"), "/");
}

TEST(PrepareLineTest, WorksOnRawBytes) {
  const std::string line("x\0\xe9y\xff\0z", 7);
  const std::string nul(1, '\0');
  const std::string high(1, '\xff');
  EXPECT_EQ(Prepare(line, nul + "1010"), "x");
  EXPECT_EQ(Prepare(line, nul + "1110"), "z");
  EXPECT_EQ(Prepare(line, high + "1001"), std::string("\xff\0z", 3));
  // A multi-byte character is kept whole.
  EXPECT_EQ(Prepare("caf\xc3\xa9/menu", "/1010"), "caf\xc3\xa9");
}

TEST(PrepareLineTest, MatchesReverseAndCutReferenceOnRandomInput) {
  std::mt19937 random(20240611);
  const std::string alphabet = "/.a\xc3\xa9";
  for (int round = 0; round < 5000; ++round) {
    // Short lines, and long ones whose occurrences lie in several 64-byte steps;
    // in the long ones the searched byte is rare.
    const bool longLine = round % 2 == 1;
    std::string line(random() % (longLine ? 400 : 20), ' ');
    for (char& byte : line) {
      byte = longLine && random() % 8 != 0 ? 'x' : alphabet[random() % alphabet.size()];
    }
    PrepareRule rule;
    rule.searchChar = static_cast<uint8_t>(alphabet[random() % alphabet.size()]);
    rule.occurrence = static_cast<uint8_t>(random() % 10);
    rule.fromEnd = random() % 2;
    rule.returnSide = random() % 2;
    rule.includeChar = random() % 2;
    ASSERT_EQ(std::string(PrepareLine(line, rule)), ReferencePrepare(line, rule))
        << "line \"" << line << "\" char " << int(rule.searchChar) << " occurrence "
        << int(rule.occurrence) << " flags " << rule.fromEnd << rule.returnSide << rule.includeChar;
  }
}

TEST(ParsePrepareRuleTest, ReadsTheFivePositions) {
  const PrepareRule rule = ParsePrepareRule("/3010");
  EXPECT_EQ(rule.searchChar, '/');
  EXPECT_EQ(rule.occurrence, 3);
  EXPECT_FALSE(rule.fromEnd);
  EXPECT_TRUE(rule.returnSide);
  EXPECT_FALSE(rule.includeChar);

  const PrepareRule high = ParsePrepareRule(std::string(1, '\xff') + "9x y");
  EXPECT_EQ(high.searchChar, 0xff);
  EXPECT_EQ(high.occurrence, 9);
  EXPECT_TRUE(high.fromEnd);
  EXPECT_TRUE(high.returnSide);
  EXPECT_TRUE(high.includeChar);
}

TEST(ParsePrepareRuleTest, AnyNonZeroFlagCountsAsTrueAndExtraBytesAreIgnored) {
  const std::string line = "http://example.com/dir/page.html";
  EXPECT_EQ(Prepare(line, "/3x10"), Prepare(line, "/3110"));
  EXPECT_EQ(Prepare(line, "/3x10"), "example.com/dir/page.html");
  EXPECT_EQ(Prepare(line, "/3010xyz"), "http://example.com");
}

TEST(ParsePrepareRuleTest, OccurrenceThatIsNotADigitIsAnInvalidInteger) {
  EXPECT_EQ(ParseError("/x010"), "\"x\" is an invalid integer");
  EXPECT_EQ(ParseError("/-010"), "\"-\" is an invalid integer");
  EXPECT_EQ(ParseError("/+010"), "\"+\" is an invalid integer");
  EXPECT_EQ(ParseError("/ 010"), "\" \" is an invalid integer");
  // The digit is checked before the length.
  EXPECT_EQ(ParseError("/x"), "\"x\" is an invalid integer");
}

// Position 2 is a byte of the UTF-8 text; the message quotes the whole character that holds
// it, never half of one. A byte that is not part of well-formed UTF-8 is quoted alone.
TEST(ParsePrepareRuleTest, InvalidIntegerMessageQuotesWholeCharacters) {
  struct Case {
    std::string setting;
    std::string quoted;
  };
  const Case cases[] = {
      {"é3010", "é"},  // é first: position 2 is its second byte
      {"é010", "é"},   // the same, and too short as well
      {"/é010", "é"},  // é second: position 2 is its first byte
      {"€3010", "€"},  // three bytes
      {"𝄞3010", "𝄞"},  // four bytes
      // Bytes that are not UTF-8 (in octal, as \x would take the digits after them too).
      {"/\351010", "\351"},     // é in Windows-1252
      {"\251\251010", "\251"},  // stray continuation bytes
      {"a\251010", "\251"},     // a stray continuation byte after ASCII
      {"\342\202010", "\202"},  // € cut short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseError(c.setting), "\"" + c.quoted + "\" is an invalid integer") << c.setting;
  }
}

TEST(ParsePrepareRuleTest, TooShortSettingIsRefused) {
  for (const char* setting : {"", "/", "/3", "/301"}) {
    EXPECT_EQ(ParseError(setting), std::string("The prepare setting \"") + setting +
                                       "\" is too short: it needs five characters, such as /3010.");
  }
}

}  // namespace
}  // namespace quillon
