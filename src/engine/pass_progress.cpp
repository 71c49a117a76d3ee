/*
 * Turns the byte counts of a running pass into a percentage and a time left, and that time into
 * short text, keeping no state between calls.
 */
#include "engine/pass_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillon {

ProgressEstimate EstimateProgress(const PassProgress& progress,
                                  std::chrono::system_clock::time_point now) {
  ProgressEstimate estimate;
  if (progress.sourceSize < 0) return estimate;
  const int64_t size = progress.sourceSize;
  // A source that grew after opening can yield more bytes than its recorded size; clamping keeps
  // the percentage within 100 and the time left from going negative.
  const int64_t read = std::clamp<int64_t>(progress.bytesRead, 0, size);
  estimate.percent = size == 0 ? 100 : static_cast<int>(read * 100 / size);
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - progress.runStart).count();
  // Nothing read would divide by zero, and a wall clock set back makes the elapsed time negative.
  if (read > 0 && elapsedMs > 0) {
    // The bytes still to read at the average rate so far.
    const double msLeft = static_cast<double>(elapsedMs) * static_cast<double>(size - read) /
                          static_cast<double>(read);
    estimate.secondsLeft = std::llround(msLeft / 1000.0);
  }
  return estimate;
}

std::string TimeLeftText(int64_t seconds) {
  seconds = std::max<int64_t>(seconds, 0);
  char text[48];
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%llds", static_cast<long long>(seconds));
  } else if (seconds < 3600) {
    std::snprintf(text, sizeof text, "%lldm %02llds", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  } else {
    // Leftover seconds are dropped: 7500 gives 2 hours and 125 % 60 = 5 minutes, "2h 05m".
    std::snprintf(text, sizeof text, "%lldh %02lldm", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60));
  }
  return text;
}

}  // namespace quillon
