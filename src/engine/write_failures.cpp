/*
 * Merges lost lines into one entry per target and turns these entries, with the other problems
 * recorded in the struct, into one text whose parts appear only when they have something to say.
 */
#include "engine/write_failures.h"

namespace quillon {

int64_t WriteFailures::LostLines() const {
  int64_t total = 0;
  for (const auto& target : targets) total += target.lines;
  return total;
}

void WriteFailures::AddLostLines(int index, const std::string& path, int64_t lines,
                                 const std::string& reason) {
  // An entry is found by index and path together, so targets without a name, whose path is empty,
  // stay apart by index. Losing 5 lines and then 3 in the same target leaves a single entry of 8
  // with the later reason.
  for (auto& target : targets) {
    if (target.index == index && target.path == path) {
      target.lines += lines;
      target.reason = reason;
      return;
    }
  }
  targets.push_back(Target{path, index, lines, reason});
}

std::string WriteFailures::Describe() const {
  std::string text;
  // The break goes in front of a part, and only when some text is there already, so that a part
  // left out leaves no empty line.
  auto newLine = [&text] {
    if (!text.empty()) text += "\r\n";
  };
  if (sourceShrink) {
    text += "The source file \"" + sourceShrink->path +
            "\" became shorter during the pass: " + std::to_string(sourceShrink->expectedBytes) +
            " bytes were expected, " + std::to_string(sourceShrink->readBytes) + " were read.";
  }
  if (ignoredSourceBytes) {
    newLine();
    text += "The text of the source file \"" + ignoredSourceBytes->path +
            "\" was read to its end; ignored " + std::to_string(ignoredSourceBytes->bytes) +
            (ignoredSourceBytes->bytes == 1 ? " byte" : " bytes") +
            " after the end of the compressed data.";
  }
  if (!targets.empty()) {
    newLine();
    const int64_t lost = LostLines();
    text += std::to_string(lost) + (lost == 1 ? " line" : " lines") + " could not be written:";
    for (const auto& target : targets) {
      newLine();
      if (target.path.empty()) {
        text += "target " + std::to_string(target.index) + " (no file name in the list)";
      } else {
        text += target.path;
      }
      text += ": " + std::to_string(target.lines) + (target.lines == 1 ? " line" : " lines");
      if (!target.reason.empty()) text += " (" + target.reason + ")";
    }
  }
  if (reportFailed) {
    newLine();
    text += "The report could not be written to " + reportPath;
    if (!reportReason.empty()) text += " (" + reportReason + ")";
  }
  return text;
}

}  // namespace quillon
