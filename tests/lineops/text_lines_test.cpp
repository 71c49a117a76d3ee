/*
 * Checks SplitTextLines against a fixed table of texts, then against a simple splitter written
 * inline, on random texts from a fixed seed so that a failure repeats.
 */
#include "lineops/text_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace {

using Lines = std::vector<std::string>;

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
  for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
}

// Texts of few letters and every mix of breaks, against a byte-by-byte split.
TEST(SplitTextLinesTest, AgreesWithAByteByByteSplit) {
  std::mt19937 random(5);
  const char letters[] = {'a', 'b', '\r', '\n'};
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 40, ' ');
    // Half the letters are breaks, so empty lines and CR LF pairs come up often.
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
      // Steps over the LF of a CR LF pair so that it ends one line, not two; "\n\r" still gives
      // two empty lines.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    // Text after the last break is a line of its own, but "a\n" gives just "a", with no empty line
    // after it.
    if (!line.empty()) expected.push_back(line);
    ASSERT_EQ(SplitTextLines(text), expected) << text;
  }
}

}  // namespace
}  // namespace quillon
