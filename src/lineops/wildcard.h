#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lineops/errors.h"

namespace quillon {

// "The char set in mask "<mask>" is not valid!", <mask> being the whole mask as tested.
class InvalidMaskError : public CommandError {
 public:
  explicit InvalidMaskError(std::string_view mask);
};

// One line, upper-cased and cut into characters once, to be tested against many masks.
// Each character has a key: its upper-cased bytes packed big-endian into 32 bits, so a
// single-byte character's key is the byte itself and two characters are equal exactly when
// their keys are. Assign() reuses the storage of the previous line.
class WildcardText {
 public:
  void Assign(std::string_view line);

  size_t CharCount() const { return char_count_; }
  // The upper-cased line.
  std::string_view UpperBytes() const { return upper_; }
  // True when every character is a single byte; then the key of character i is UpperBytes()[i].
  bool SingleByteChars() const { return !has_multi_byte_; }
  uint32_t KeyAt(size_t index) const {
    return has_multi_byte_ ? keys_[index] : static_cast<unsigned char>(upper_[index]);
  }

 private:
  void AssignMixed(std::string_view line, size_t pos);

  std::string upper_;
  std::vector<uint32_t> keys_;  // Filled only when has_multi_byte_.
  size_t char_count_ = 0;
  bool has_multi_byte_ = false;
};

// A wildcard mask read once into elements, with the bounds on the number of characters it can
// match. An invalid character set does not stop construction: Matches() raises it, so the
// error comes at the first test that reaches the mask.
class WildcardMask {
 public:
  explicit WildcardMask(std::string_view mask);

  bool Valid() const { return valid_; }
  const std::string& Text() const { return text_; }
  size_t MinChars() const { return min_chars_; }
  // SIZE_MAX when the mask has a `*`. An invalid mask has the bounds 0 and SIZE_MAX, so that a
  // bounds check made before Matches() never hides its error.
  size_t MaxChars() const { return max_chars_; }

  // Does the mask cover the whole text? Raises InvalidMaskError when !Valid().
  bool Matches(const WildcardText& text) const;

  enum class Kind : uint8_t { kChar, kAnyChar, kAnyText, kSet };
  struct Element {
    Kind kind;
    uint32_t value;  // kChar: the upper-cased character's key; kSet: index into sets_.
  };
  struct CharSet {
    std::bitset<256> members;  // upper-cased by ASCII rules
    bool negated = false;
    bool Accepts(uint32_t key) const { return key < 256 && members[key] != negated; }
  };
  // The mask as read, for the line filter that works out which lines can match it at all.
  // Empty for an invalid mask.
  const std::vector<Element>& Elements() const { return elements_; }
  const CharSet& Set(const Element& element) const { return sets_[element.value]; }

 private:
  // Reads the set whose `[` is at mask[pos]; returns the position after its `]`, or npos when
  // the set is invalid.
  size_t ReadSet(std::string_view mask, size_t pos);
  bool ElementAccepts(const Element& element, uint32_t key) const;
  template <typename KeyAt>
  bool MatchChars(size_t char_count, KeyAt key_at) const;

  std::string text_;
  std::vector<Element> elements_;
  std::vector<CharSet> sets_;
  std::string literal_;  // For a mask `*LITERAL*` of plain ASCII characters: LITERAL upper-cased.
  size_t min_chars_ = 0;
  size_t max_chars_ = 0;
  bool valid_ = true;
};

// The whole wildcard test in one call, without regard to letter case.
bool MaskMatches(std::string_view text, std::string_view mask);

}  // namespace quillon
