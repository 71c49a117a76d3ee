#include "lineops/prepare_rule.h"

#include <cstring>
#include <string>

#include "lineops/errors.h"
#include "lineops/integer_text.h"

namespace quillon {
namespace {

constexpr size_t kSettingLength = 5;

// The n-th (n >= 1) occurrence of `c` counted from the start, or nullptr.
const char* FindNthFromStart(const char* begin, size_t size, unsigned char c, unsigned n) {
  const char* end = begin + size;
  const char* hit = nullptr;
  for (const char* from = begin; n > 0; --n, from = hit + 1) {
    hit = static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
    if (hit == nullptr) return nullptr;
  }
  return hit;
}

// The n-th (n >= 1) occurrence of `c` counted from the end, or nullptr.
const char* FindNthFromEnd(const char* begin, size_t size, unsigned char c, unsigned n) {
  const char* hit = begin + size;
  for (; n > 0; --n) {
    hit = static_cast<const char*>(memrchr(begin, c, static_cast<size_t>(hit - begin)));
    if (hit == nullptr) return nullptr;
  }
  return hit;
}

}  // namespace

PrepareRule ParsePrepareRule(std::string_view setting) {
  // The occurrence digit is checked first so that a bad digit is reported as such even in a
  // short setting.
  uint8_t occurrence = 0;
  if (setting.size() >= 2) occurrence = static_cast<uint8_t>(StrToInt(setting.substr(1, 1)));
  if (setting.size() < kSettingLength) {
    throw CommandError("The prepare setting \"" + std::string(setting) +
                       "\" is too short: it needs five characters, such as /3010.");
  }
  PrepareRule rule;
  rule.searchChar = static_cast<uint8_t>(setting[0]);
  rule.occurrence = occurrence;
  rule.fromEnd = setting[2] != '0';
  rule.returnSide = setting[3] != '0';
  rule.includeChar = setting[4] != '0';
  return rule;
}

// Counting from the end is the mirror image of counting from the start, so instead of reversing
// the line the found byte is located with a backward scan and the side is swapped: the part
// before the byte is kept when exactly one of `returnSide` and `fromEnd` is set.
std::string_view PrepareLine(std::string_view line, const PrepareRule& rule) {
  if (rule.occurrence == 0 || line.empty()) return {};
  const char* found =
      rule.fromEnd ? FindNthFromEnd(line.data(), line.size(), rule.searchChar, rule.occurrence)
                   : FindNthFromStart(line.data(), line.size(), rule.searchChar, rule.occurrence);
  if (found == nullptr) return {};
  const size_t position = static_cast<size_t>(found - line.data());
  if (rule.returnSide != rule.fromEnd) return line.substr(0, position + (rule.includeChar ? 1 : 0));
  return line.substr(position + (rule.includeChar ? 0 : 1));
}

}  // namespace quillon
