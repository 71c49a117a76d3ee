#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

// How far a pass has come, as the engine hands it to its host at every
// feedback point. Cheap to make: the host works out the share and the time
// left only when it is going to show them.
struct PassProgress {
  int64_t lines = 0;
  int64_t bytesRead = 0;    // of the source, up to the end of the last line handed on
  int64_t sourceSize = -1;  // when the source was opened; -1 when it has no size (a pipe)
  std::chrono::system_clock::time_point runStart{};
};

// The share read so far and the time left at the speed so far.
struct ProgressEstimate {
  std::optional<int> percent;          // 0..100; none when the size is not known
  std::optional<int64_t> secondsLeft;  // none until there is a speed to go by
};

ProgressEstimate EstimateProgress(const PassProgress& progress,
                                  std::chrono::system_clock::time_point now);

// "42s", "3m 07s", "2h 05m".
std::string TimeLeftText(int64_t seconds);

}  // namespace quillon
