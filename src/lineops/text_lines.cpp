#include "lineops/text_lines.h"

#include <algorithm>
#include <cstring>

#include "lineops/large_table.h"

namespace quillon {
namespace {

// Calls onLine(view) for each line of text, in order.
template <typename OnLine>
void ForEachTextLine(std::string_view text, OnLine&& onLine) {
  // The next LF and the next CR, each looked for with memchr when the last
  // one is passed, not byte by byte: most texts have one kind of break.
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  auto next = [end](const char* from, char c) {
    const void* found =
        from < end ? std::memchr(from, c, static_cast<size_t>(end - from)) : nullptr;
    return found != nullptr ? static_cast<const char*>(found) : end;
  };
  const char* nextLf = next(begin, '\n');
  const char* nextCr = next(begin, '\r');
  const char* start = begin;
  while (start < end) {
    const char* const stop = std::min(nextLf, nextCr);
    if (stop == end) {
      onLine(std::string_view(start, static_cast<size_t>(end - start)));
      break;
    }
    onLine(std::string_view(start, static_cast<size_t>(stop - start)));
    start = stop + (*stop == '\r' && stop + 1 < end && stop[1] == '\n' ? 2 : 1);
    if (nextLf < start) nextLf = next(start, '\n');
    if (nextCr < start) nextCr = next(start, '\r');
  }
}

// Room for every line at once: a list of a million host names otherwise
// moves its lines some twenty times as it grows (a quarter of the time to
// prepare it, page faults included). On huge pages where the system grants
// them: splitting a million host names took 0.24 s of CPU time on small
// pages, 0.13 s so.
template <typename Line>
void ReserveLines(std::vector<Line>& lines, std::string_view text) {
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n') +
                                    std::count(text.begin(), text.end(), '\r')) +
                1);
  AdviseLargeBlock(lines.data(), lines.capacity() * sizeof(Line));
}

}  // namespace

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  ReserveLines(lines, text);
  ForEachTextLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

size_t CountTextLines(std::string_view text) {
  size_t count = 0;
  ForEachTextLine(text, [&](std::string_view /*line*/) { ++count; });
  return count;
}

TextLines TextLines::Cut(std::string text) {
  return Cut(std::make_shared<const std::string>(std::move(text)));
}

TextLines TextLines::Cut(std::shared_ptr<const std::string> text) {
  TextLines cut;
  ReserveLines(cut.lines_, *text);
  ForEachTextLine(*text, [&](std::string_view line) { cut.lines_.push_back(line); });
  cut.text_ = std::move(text);
  return cut;
}

TextLines::TextLines(const std::vector<std::string>& lines) {
  auto text = std::make_shared<std::string>();
  size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size();
  text->reserve(bytes);
  for (const std::string& line : lines) text->append(line);
  lines_.reserve(lines.size());
  size_t at = 0;
  for (const std::string& line : lines) {
    lines_.emplace_back(text->data() + at, line.size());
    at += line.size();
  }
  text_ = std::move(text);
}

}  // namespace quillon
