#include "lineops/wildcard.h"

#include <cstring>

#include "lineops/upper_case.h"
#include "lineops/utf8_char.h"

namespace quillon {
namespace {

constexpr size_t kNoPos = static_cast<size_t>(-1);

std::string InvalidMaskMessage(std::string_view mask) {
  std::string message = "The char set in mask \"";
  message.append(mask);
  message.append("\" is not valid!");
  return message;
}

// The key of a character whose upper-cased form is bytes[0, length), length 1 to 4.
uint32_t PackKey(const char* bytes, size_t length) {
  uint32_t key = 0;
  for (size_t i = 0; i < length; ++i) key = key << 8 | static_cast<unsigned char>(bytes[i]);
  return key;
}

// Upper-cases eight ASCII bytes at once: a byte gets bit 0x20 cleared when it lies in a..z.
// No byte is 0x80 or above, so the additions never carry into the next byte.
uint64_t AsciiUpper8(uint64_t bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  const uint64_t above_a = bytes + kOnes * (0x80 - 'a');
  const uint64_t above_z = bytes + kOnes * (0x80 - 'z' - 1);
  return bytes ^ ((above_a & ~above_z & kOnes * 0x80) >> 2);
}

}  // namespace

InvalidMaskError::InvalidMaskError(std::string_view mask)
    : CommandError(InvalidMaskMessage(mask)) {}

void WildcardText::Assign(std::string_view line) {
  has_multi_byte_ = false;
  keys_.clear();
  upper_.assign(line.data(), line.size());
  // ASCII needs no character reading: every byte is a character.
  char* bytes = upper_.data();
  const size_t size = upper_.size();
  size_t pos = 0;
  for (; pos + 8 <= size; pos += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + pos, 8);
    if (word & 0x8080808080808080) break;
    word = AsciiUpper8(word);
    std::memcpy(bytes + pos, &word, 8);
  }
  for (; pos < size; ++pos) {
    if (static_cast<unsigned char>(bytes[pos]) >= 0x80) {
      AssignMixed(line, pos);
      return;
    }
    bytes[pos] = AsciiUpper(bytes[pos]);
  }
  char_count_ = size;
}

// Continues Assign() from the first byte at or above 0x80; line[0, pos) is ASCII and done.
void WildcardText::AssignMixed(std::string_view line, size_t pos) {
  upper_.resize(pos);
  size_t char_count = pos;
  while (pos < line.size()) {
    const char byte = line[pos];
    if (static_cast<unsigned char>(byte) < 0x80) {
      upper_.push_back(AsciiUpper(byte));
      if (has_multi_byte_) keys_.push_back(static_cast<unsigned char>(upper_.back()));
      ++pos;
      ++char_count;
      continue;
    }
    const size_t length = Utf8CharLength(line, pos);
    const size_t start = upper_.size();
    AppendUpperCaseChar(line.substr(pos, length), upper_);
    const size_t upper_length = upper_.size() - start;
    if (upper_length > 1 && !has_multi_byte_) {
      // Every character so far was a single byte.
      has_multi_byte_ = true;
      keys_.resize(start);
      for (size_t i = 0; i < start; ++i) keys_[i] = static_cast<unsigned char>(upper_[i]);
    }
    if (has_multi_byte_) keys_.push_back(PackKey(upper_.data() + start, upper_length));
    pos += length;
    ++char_count;
  }
  char_count_ = char_count;
}

WildcardMask::WildcardMask(std::string_view mask) : text_(mask) {
  std::string upper;
  size_t pos = 0;
  while (pos < mask.size()) {
    const char c = mask[pos];
    if (c == '*') {
      if (elements_.empty() || elements_.back().kind != Kind::kAnyText) {
        elements_.push_back({Kind::kAnyText, 0});
      }
      ++pos;
    } else if (c == '?') {
      elements_.push_back({Kind::kAnyChar, 0});
      ++pos;
    } else if (c == '[') {
      pos = ReadSet(mask, pos);
      if (pos == kNoPos) {
        valid_ = false;
        elements_.clear();
        sets_.clear();
        max_chars_ = SIZE_MAX;  // so that no bounds check passes the mask by
        return;
      }
    } else {
      const size_t length = Utf8CharLength(mask, pos);
      upper.clear();
      AppendUpperCaseChar(mask.substr(pos, length), upper);
      elements_.push_back({Kind::kChar, PackKey(upper.data(), upper.size())});
      pos += length;
    }
  }

  bool any_text = false;
  for (const Element& element : elements_) {
    if (element.kind == Kind::kAnyText) {
      any_text = true;
    } else {
      ++min_chars_;
    }
  }
  max_chars_ = any_text ? SIZE_MAX : min_chars_;

  // `*LITERAL*` with plain ASCII characters is a substring search in the upper-cased bytes:
  // an ASCII byte is never part of a longer character, so byte and character matches agree.
  if (elements_.size() >= 3 && elements_.front().kind == Kind::kAnyText &&
      elements_.back().kind == Kind::kAnyText) {
    std::string literal;
    for (size_t i = 1; i + 1 < elements_.size(); ++i) {
      const Element& element = elements_[i];
      if (element.kind != Kind::kChar || element.value >= 0x80) return;
      literal.push_back(static_cast<char>(element.value));
    }
    literal_ = std::move(literal);
  }
}

size_t WildcardMask::ReadSet(std::string_view mask, size_t pos) {
  CharSet set;
  ++pos;
  if (pos < mask.size() && mask[pos] == '!') {
    set.negated = true;
    ++pos;
  }
  int range_start = -1;  // The most recent single member, as a byte.
  while (true) {
    if (pos >= mask.size() || Utf8CharLength(mask, pos) != 1) return kNoPos;
    const char c = mask[pos];
    if (c == ']') {
      ++pos;
      break;
    }
    if (c == '-') {
      if (range_start < 0 || pos + 1 >= mask.size() || Utf8CharLength(mask, pos + 1) != 1) {
        return kNoPos;
      }
      const auto low = static_cast<unsigned char>(AsciiUpper(static_cast<char>(range_start)));
      const auto high = static_cast<unsigned char>(AsciiUpper(mask[pos + 1]));
      for (unsigned byte = low; byte <= high; ++byte) set.members.set(byte);
      pos += 2;
      continue;
    }
    range_start = static_cast<unsigned char>(c);
    // A character right before `-` only starts a range, so [z-a] stays empty.
    const bool starts_range = pos + 1 < mask.size() && mask[pos + 1] == '-';
    if (!starts_range) set.members.set(static_cast<unsigned char>(AsciiUpper(c)));
    ++pos;
  }
  if (set.members.none()) return kNoPos;
  elements_.push_back({Kind::kSet, static_cast<uint32_t>(sets_.size())});
  sets_.push_back(set);
  return pos;
}

bool WildcardMask::ElementAccepts(const Element& element, uint32_t key) const {
  switch (element.kind) {
    case Kind::kChar:
      return element.value == key;
    case Kind::kSet:
      return sets_[element.value].Accepts(key);
    default:
      return true;
  }
}

// Every element but `*` takes exactly one character, so on a mismatch it is enough to go back
// to the most recent `*` and let it take one character more.
template <typename KeyAt>
bool WildcardMask::MatchChars(size_t char_count, KeyAt key_at) const {
  const size_t element_count = elements_.size();
  size_t element = 0;
  size_t position = 0;
  size_t star_element = kNoPos;
  size_t star_position = 0;
  // Lets the `*` at star_element take text up to the next place where the element after it
  // can match; false when there is none.
  const auto resume_after_star = [&] {
    const Element& next = elements_[star_element + 1];
    if (next.kind == Kind::kChar) {
      while (star_position < char_count && key_at(star_position) != next.value) ++star_position;
    }
    if (star_position >= char_count) return false;
    element = star_element + 1;
    position = star_position;
    return true;
  };
  while (position < char_count) {
    if (element < element_count) {
      if (elements_[element].kind == Kind::kAnyText) {
        if (element + 1 == element_count) return true;
        star_element = element;
        star_position = position;
        if (!resume_after_star()) return false;
        continue;
      }
      if (ElementAccepts(elements_[element], key_at(position))) {
        ++element;
        ++position;
        continue;
      }
    }
    if (star_element == kNoPos) return false;
    ++star_position;
    if (!resume_after_star()) return false;
  }
  while (element < element_count && elements_[element].kind == Kind::kAnyText) ++element;
  return element == element_count;
}

bool WildcardMask::Matches(const WildcardText& text) const {
  if (!valid_) throw InvalidMaskError(text_);
  const size_t char_count = text.CharCount();
  if (char_count < min_chars_ || char_count > max_chars_) return false;
  if (!literal_.empty()) {
    return text.UpperBytes().find(literal_) != std::string_view::npos;
  }
  if (text.SingleByteChars()) {
    const std::string_view bytes = text.UpperBytes();
    return MatchChars(
        char_count, [bytes](size_t i) -> uint32_t { return static_cast<unsigned char>(bytes[i]); });
  }
  return MatchChars(char_count, [&text](size_t i) { return text.KeyAt(i); });
}

bool MaskMatches(std::string_view text, std::string_view mask) {
  const WildcardMask read_mask(mask);
  WildcardText read_text;
  read_text.Assign(text);
  return read_mask.Matches(read_text);
}

}  // namespace quillon
