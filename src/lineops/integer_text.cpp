/*
 * Reads decimal text as a 32-bit integer; ParseInt32 reports failure as an empty optional, which
 * StrToInt turns into a CommandError quoting the text.
 */
#include "lineops/integer_text.h"

#include <charconv>

#include "lineops/errors.h"

namespace quillon {

std::string InvalidIntegerMessage(std::string_view text) {
  std::string message = "\"";
  message.append(text);
  message.append("\" is an invalid integer");
  return message;
}

std::optional<int32_t> ParseInt32(std::string_view text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars takes a leading '-' but not a '+'.
  if (first != last && *first == '+') {
    ++first;
    // With the '+' skipped, from_chars would still accept a '-', reading "+-5" as -5.
    if (first != last && (*first == '-' || *first == '+')) return std::nullopt;
  }
  int32_t value = 0;
  auto [end, ec] = std::from_chars(first, last, value, 10);
  // "12x" stops before last; "2147483648" sets ec.
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

int32_t StrToInt(std::string_view text) {
  if (auto value = ParseInt32(text)) return *value;
  throw CommandError(InvalidIntegerMessage(text));
}

}  // namespace quillon
