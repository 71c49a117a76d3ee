// ParsePrepareRule and PrepareLine against the literal algorithm: reverse the
// line when counting from the end, find the n-th occurrence, take one side
// with or without the character, reverse the part back.
//
// Input: byte 0 is the length of the setting (taken modulo 9), then the
// setting's bytes, then the line.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "lineops/errors.h"
#include "lineops/prepare_rule.h"

namespace {

using quillon::fuzz::Escaped;

struct ReferenceRule {
  char searchChar;
  int occurrence;
  bool fromEnd, returnSide, includeChar;
};

std::string ReferencePrepare(const std::string& line, const ReferenceRule& rule) {
  std::string work = line;
  if (rule.fromEnd) std::reverse(work.begin(), work.end());
  // Positions counted from 1; 0 when not found.
  size_t p = 0;
  int seen = 0;
  for (size_t i = 0; i < work.size() && rule.occurrence > 0; ++i) {
    if (work[i] == rule.searchChar && ++seen == rule.occurrence) {
      p = i + 1;
      break;
    }
  }
  std::string part;
  if (p != 0) {
    const size_t n = work.size();
    size_t from;  // bytes from..to, counted from 1; empty when to < from
    size_t to;
    if (rule.returnSide) {
      from = 1;
      to = rule.includeChar ? p : p - 1;
    } else {
      from = rule.includeChar ? p : p + 1;
      to = n;
    }
    if (to >= from) part = work.substr(from - 1, to - from + 1);
  }
  if (rule.fromEnd) std::reverse(part.begin(), part.end());
  return part;
}

// Whether bytes [0, n) of text form one well-formed UTF-8 character (the
// table of well-formed byte sequences, written out plainly).
bool IsWholeCharacter(std::string_view text) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto tail = [&](size_t i) { return b(i) >= 0x80 && b(i) <= 0xBF; };
  switch (text.size()) {
    case 2:
      return b(0) >= 0xC2 && b(0) <= 0xDF && tail(1);
    case 3:
      if (!tail(2)) return false;
      if (b(0) == 0xE0) return b(1) >= 0xA0 && b(1) <= 0xBF;
      if (b(0) == 0xED) return b(1) >= 0x80 && b(1) <= 0x9F;
      return b(0) >= 0xE1 && b(0) <= 0xEF && tail(1);
    case 4:
      if (!tail(2) || !tail(3)) return false;
      if (b(0) == 0xF0) return b(1) >= 0x90 && b(1) <= 0xBF;
      if (b(0) == 0xF4) return b(1) >= 0x80 && b(1) <= 0x8F;
      return b(0) >= 0xF1 && b(0) <= 0xF3 && tail(1);
    default:
      return false;
  }
}

// The text a message quotes for the byte at pos: the well-formed multi-byte
// character that holds it, or the byte alone.
std::string QuotedCharacter(const std::string& text, size_t pos) {
  for (size_t start = pos >= 3 ? pos - 3 : 0; start <= pos; ++start) {
    for (size_t length = 2; length <= 4 && start + length <= text.size(); ++length) {
      if (start + length > pos && IsWholeCharacter(std::string_view(text).substr(start, length))) {
        return text.substr(start, length);
      }
    }
  }
  return text.substr(pos, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t settingLength = std::min<size_t>(data[0] % 9, input.size());
  const std::string setting = input.substr(0, settingLength);
  const std::string line = input.substr(settingLength);

  // Position 2 must be a decimal digit; anything shorter than five bytes is
  // refused, but a bad digit is what is reported first.
  std::optional<std::string> expectedError;
  if (setting.size() >= 2 && (setting[1] < '0' || setting[1] > '9')) {
    expectedError = "\"" + QuotedCharacter(setting, 1) + "\" is an invalid integer";
  }
  quillon::PrepareRule rule;
  try {
    rule = quillon::ParsePrepareRule(setting);
  } catch (const quillon::CommandError& error) {
    if (expectedError) {
      // what() ends at a NUL byte, which no setting typed in the window holds.
      FUZZ_CHECK(error.what() == expectedError->substr(0, expectedError->find('\0')),
                 "setting %s: %s", Escaped(setting).c_str(), Escaped(error.what()).c_str());
    } else {
      FUZZ_CHECK(setting.size() < 5, "setting %s refused: %s", Escaped(setting).c_str(),
                 Escaped(error.what()).c_str());
    }
    return 0;
  }
  FUZZ_CHECK(!expectedError && setting.size() >= 5, "setting %s accepted",
             Escaped(setting).c_str());

  const ReferenceRule reference{setting[0], setting[1] - '0', setting[2] != '0', setting[3] != '0',
                                setting[4] != '0'};
  FUZZ_CHECK(rule.searchChar == static_cast<uint8_t>(reference.searchChar) &&
                 rule.occurrence == reference.occurrence && rule.fromEnd == reference.fromEnd &&
                 rule.returnSide == reference.returnSide &&
                 rule.includeChar == reference.includeChar,
             "setting %s parsed wrongly", Escaped(setting).c_str());

  const std::string expected = ReferencePrepare(line, reference);
  const std::string_view got = quillon::PrepareLine(line, rule);
  FUZZ_CHECK(got == expected, "setting %s, line %s: %s, reference %s", Escaped(setting).c_str(),
             Escaped(line).c_str(), Escaped(got).c_str(), Escaped(expected).c_str());
  // The part is a run of the line's own bytes, never a copy.
  FUZZ_CHECK(got.empty() || (got.data() >= line.data() &&
                             got.data() + got.size() <= line.data() + line.size()),
             "the part does not lie within the line");
  return 0;
}
