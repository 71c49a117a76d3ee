#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/source_report.h"

namespace quillon {

// What a pass could not do and still ran to its end: lines it could not write,
// a report it could not append, a source that was cut short under it. They are
// reported with its completion so that such a pass never passes as success.
struct WriteFailures {
  struct Target {
    std::string path;    // the target's name, or empty when the list has no name for it
    int index = 0;       // target index
    int64_t lines = 0;   // lines lost
    std::string reason;  // the system's reason for the last failure
  };
  std::vector<Target> targets;
  // A statistics report that could not be appended.
  std::string reportPath;
  std::string reportReason;
  bool reportFailed = false;
  std::optional<SourceShrink> sourceShrink;
  std::optional<IgnoredSourceBytes> ignoredSourceBytes;

  bool empty() const {
    return targets.empty() && !reportFailed && !sourceShrink && !ignoredSourceBytes;
  }
  int64_t LostLines() const;
  void AddLostLines(int index, const std::string& path, int64_t lines, const std::string& reason);
  // Several lines, CR LF between them, saying what was lost and where.
  std::string Describe() const;
};

}  // namespace quillon
