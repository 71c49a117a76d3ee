#include "lineops/upper_case.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

struct UpperCase {
  std::string text;
  std::string expected;
};

TEST(UpperCaseUtf8Test, MapsWholeCharactersAndKeepsBrokenBytes) {
  const UpperCase cases[] = {
      {"", ""},
      {"abc-xyz 09", "ABC-XYZ 09"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},  // été -> ÉTÉ
      {"\xC4\xB1", "I"},                           // dotless ı shrinks to one byte
      {"\xC9\x90", "\xE2\xB1\xAF"},                // ɐ grows to three bytes
      {"\xC3\x9F", "\xE1\xBA\x9E"},                // ß -> ẞ in utf8proc's mapping
      {"\xD1\x8F", "\xD0\xAF"},                    // я -> Я
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},    // Deseret, four bytes
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},    // emoji stays
      {"\xC3z", "\xC3Z"},                          // lead byte without continuation
      {"\xE2\x82z", "\xE2\x82Z"},                  // truncated three-byte form
      {"\x80\xBF\xFFq", "\x80\xBF\xFFQ"},          // lone bytes
      {"\xC1\xA1", "\xC1\xA1"},                    // overlong 'a' is not rewritten
      {"\xE0\x81\xA1", "\xE0\x81\xA1"},            // overlong 'a' in three bytes
      {"\xED\xA0\x80", "\xED\xA0\x80"},            // surrogate
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},    // above U+10FFFF
      {"\xE9x", "\xE9X"},                          // Latin-1 é is one lone byte
  };
  for (const UpperCase& c : cases) {
    EXPECT_EQ(UpperCaseUtf8(c.text), c.expected) << "text: " << c.text;
  }
}

}  // namespace
}  // namespace quillon
