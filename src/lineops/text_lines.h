#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Cuts a window text into lines at every CR LF, lone CR and lone LF. Empty lines
// in the middle count; a line break at the very end adds no line; empty text
// gives no lines. This is how the mask list and the names list are read.
std::vector<std::string> SplitTextLines(std::string_view text);

}  // namespace quillon
