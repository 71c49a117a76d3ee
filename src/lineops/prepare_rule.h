#pragma once

#include <cstdint>
#include <string_view>

namespace quillon {

// How "Prepare Strings" cuts a line: at the `occurrence`-th `searchChar`, counted from the start or
// from the end of the line, keeping one side with or without the character.
struct PrepareRule {
  uint8_t searchChar = 0;    // position 1 of the setting
  uint8_t occurrence = 0;    // position 2, 0..9; 0 never finds anything
  bool fromEnd = false;      // position 3: count from the end of the line
  bool returnSide = false;   // position 4: keep the side where counting began
  bool includeChar = false;  // position 5: keep the found character too
};

// Reads a five-byte setting such as "/3010"; bytes after the fifth are ignored. Positions 3 to 5
// are false only for '0'. Throws CommandError when position 2 is not a decimal digit (the
// invalid-integer message, quoting the whole character that holds that byte) or, failing that,
// when the setting is too short.
PrepareRule ParsePrepareRule(std::string_view setting);

// The part of `line` that `rule` selects, as a view into `line`, or an empty view when the
// character is not found often enough or the selected side holds no byte.
std::string_view PrepareLine(std::string_view line, const PrepareRule& rule);

}  // namespace quillon
