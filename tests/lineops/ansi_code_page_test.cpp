#include "lineops/ansi_code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

struct Conversion {
  std::string utf8;
  std::string ansi;
};

TEST(Utf8ToAnsiTest, MapsCharactersOfWindows1252) {
  const Conversion cases[] = {
      {"", ""},
      {".com/ [a-z]*?", ".com/ [a-z]*?"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xC3\xBC", "\xFC"},                        // ü
      {"gr\xC3\xBC\xC3\x9F", "gr\xFC\xDF"},        // grüß
      {"\xE2\x82\xAC", "\x80"},                    // €
      {"\xE2\x80\x9Cx\xE2\x80\x9D", "\x93x\x94"},  // “x”
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},            // no-break space, ÿ
      // Long texts are looked at eight bytes at a time: a character in the
      // first eight, across their end, and after them.
      {"abc\xC3\xBC"
       "defgh",
       "abc\xFC"
       "defgh"},
      {"abcdefg\xC3\xBC", "abcdefg\xFC"},
      {"abcdefgh\xC3\xBC", "abcdefgh\xFC"},
  };
  for (const Conversion& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
}

TEST(Utf8ToAnsiTest, MissingCharactersBecomeQuestionMarksWithoutBestFit) {
  const Conversion cases[] = {
      {"\xE4\xB8\xAD", "?"},  // CJK
      {"a\xE4\xB8\xAD\xE6\x96\x87z", "a??z"},
      {"\xF0\x9F\x98\x80", "?"},  // emoji, one character
      {"\xC4\x81", "?"},          // ā: a best-fit converter would give 'a'
      {"\xEF\xBC\xA1", "?"},      // fullwidth Ａ: best fit would give 'A'
      {"\xC2\x80", "?"},          // U+0080 is not the euro sign
      {"\xEF\xBB\xBF", "?"},      // byte order mark
  };
  for (const Conversion& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
}

TEST(Utf8ToAnsiTest, UnassignedBytesComeFromTheirControlCodePoints) {
  EXPECT_EQ(Utf8ToAnsi("\xC2\x81"), "\x81");
  EXPECT_EQ(Utf8ToAnsi("\xC2\x8D"), "\x8D");
  EXPECT_EQ(Utf8ToAnsi("\xC2\x8F"), "\x8F");
  EXPECT_EQ(Utf8ToAnsi("\xC2\x90"), "\x90");
  EXPECT_EQ(Utf8ToAnsi("\xC2\x9D"), "\x9D");
  EXPECT_EQ(Utf8ToAnsi("x\xC2\x81\xC3\xBC\xC2\x9D"), "x\x81\xFC\x9D");
  EXPECT_EQ(Utf8ToAnsi("\xC2\x82"), "?");  // U+0082 is not one of them
}

TEST(Utf8ToAnsiTest, EveryMalformedByteBecomesOneQuestionMark) {
  const Conversion cases[] = {
      {"\xFC", "?"},  // ü already in Windows-1252
      {"a\xFFz", "a?z"},
      {"\xC3", "?"},                     // lead byte at the end
      {"\xC3z", "?z"},                   // lead byte without continuation
      {"a\xE2\x82", "a??"},              // truncated at the end
      {"\xE2\x82z\xC3\xBC", "??z\xFC"},  // truncated, then more text
      {"\x80\xBF", "??"},                // lone continuation bytes
      {"\xC1\x81", "??"},                // overlong 'A'
      {"\xED\xA0\x80", "???"},           // surrogate
      {"\xF4\x90\x80\x80", "????"},      // above U+10FFFF
  };
  for (const Conversion& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
}

}  // namespace
}  // namespace quillon
