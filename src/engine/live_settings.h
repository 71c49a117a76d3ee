#pragma once

#include <cstdint>

#include "engine/pass_defaults.h"
#include "engine/pass_host.h"

namespace quillon {

// The values a pass reads from the window while it runs. The host changes
// them only while it lets its events run, so the engine keeps a copy and
// takes a fresh one after every feedback point at which events ran.
struct LiveSettings {
  int32_t bufferSize = kDefaultBufferSize;
  int32_t feedbackInterval = kDefaultFeedbackInterval;
  bool useSubstring = true;
  bool unicodeMode = false;

  static LiveSettings Read(PassHost& host) {
    LiveSettings live;
    live.bufferSize = host.BufferSize();
    live.feedbackInterval = host.FeedbackInterval();
    live.useSubstring = host.UseSubstring();
    live.unicodeMode = host.UnicodeMode();
    if (live.bufferSize < 1) live.bufferSize = 1;
    if (live.feedbackInterval < 1) live.feedbackInterval = 1;
    return live;
  }
  bool SameMatching(const LiveSettings& other) const {
    return useSubstring == other.useSubstring && unicodeMode == other.unicodeMode;
  }
};

}  // namespace quillon
