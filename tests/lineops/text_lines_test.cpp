#include "lineops/text_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace {

using Lines = std::vector<std::string>;

Lines LinesOf(const TextLines& lines) {
  return {lines.begin(), lines.end()};
}

// The lines cut as one text, read after the TextLines that cut them has been
// moved and copied away: a short text's bytes must not have moved with it.
Lines CutAndMoved(const std::string& text) {
  TextLines cut = TextLines::Cut(text);
  const TextLines moved = std::move(cut);
  std::vector<TextLines> copies(3, moved);
  return LinesOf(copies.back());
}

TEST(SplitTextLinesTest, BreaksAtCrLfLoneCrAndLoneLf) {
  const struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r", {"a"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"\n\r", {"", ""}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
    EXPECT_EQ(CutAndMoved(c.text), c.lines) << c.text;
    EXPECT_EQ(CountTextLines(c.text), c.lines.size()) << c.text;
  }
}

// Lines given one by one keep their bytes, breaks and empty lines included.
TEST(SplitTextLinesTest, LinesJoinedIntoOneTextReadAsGiven) {
  const Lines given = {"",
                       ".com/",
                       "a\nb",
                       "",
                       "x\r",
                       std::string("\0", 1),
                       "a longer line than a string holds in place"};
  TextLines joined(given);
  const TextLines moved = std::move(joined);
  EXPECT_EQ(LinesOf(moved), given);
  EXPECT_EQ(LinesOf(TextLines(Lines{})), Lines{});
}

// Texts of few letters and every mix of breaks, against a byte-by-byte split.
TEST(SplitTextLinesTest, AgreesWithAByteByByteSplit) {
  std::mt19937 random(5);
  const char letters[] = {'a', 'b', '\r', '\n'};
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 40, ' ');
    for (char& c : text) c = letters[random() % 4];
    Lines expected;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r' && text[i] != '\n') {
        line += text[i];
        continue;
      }
      expected.push_back(line);
      line.clear();
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    if (!line.empty()) expected.push_back(line);
    ASSERT_EQ(SplitTextLines(text), expected) << text;
    ASSERT_EQ(CutAndMoved(text), expected) << text;
    ASSERT_EQ(CountTextLines(text), expected.size()) << text;
  }
}

}  // namespace
}  // namespace quillon
