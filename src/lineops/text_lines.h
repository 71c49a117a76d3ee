#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Cuts a window text into lines at every CR LF, lone CR and lone LF. Empty lines
// in the middle count; a line break at the very end adds no line; empty text
// gives no lines. This is how the mask list and the names list are read.
std::vector<std::string> SplitTextLines(std::string_view text);
// How many lines SplitTextLines gives, without making them.
size_t CountTextLines(std::string_view text);

// The lines of a text cut as SplitTextLines cuts them, held as one text and a
// view of each line: a mask list of a million host names cut into strings
// took 30 ms and some 45 MB more (a string and often a heap block a line).
// Copies share the text.
class TextLines {
 public:
  TextLines() = default;
  // The lines of a text, cut where it lies.
  static TextLines Cut(std::string text);
  static TextLines Cut(std::shared_ptr<const std::string> text);
  // The lines given, joined into one text.
  explicit TextLines(const std::vector<std::string>& lines);

  size_t size() const { return lines_.size(); }
  std::string_view operator[](size_t i) const { return lines_[i]; }
  const std::string_view* begin() const { return lines_.data(); }
  const std::string_view* end() const { return lines_.data() + lines_.size(); }
  std::span<const std::string_view> views() const { return lines_; }

 private:
  std::shared_ptr<const std::string> text_;
  std::vector<std::string_view> lines_;  // into *text_
};

}  // namespace quillon
