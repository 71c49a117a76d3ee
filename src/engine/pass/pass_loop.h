#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <span>
#include <string_view>

#include "engine/live_settings.h"
#include "engine/pass/line_sink.h"
#include "engine/pass_host.h"
#include "engine/source/source_reader.h"

namespace quillon {

// The start of a pass on the local wall clock, to the millisecond.
using PassClock = std::chrono::system_clock;
PassClock::time_point PassStartTime();
// Whole seconds between start and now, the fraction cut off.
int64_t WholeSecondsSince(PassClock::time_point start);

struct LinesRead {
  int64_t lines = 0;
  bool stopped = false;  // the host asked for a stop: the lines after `lines` were not handed on
  // Compressed data that ended the text early (CompressedDataError): every
  // whole line before them was handed on.
  std::exception_ptr damage;
};

// Hands every line of the source to the sink and runs the feedback step after
// each: at every multiple of the feedback interval v the host lets its events
// run and shows the counter and the progress; at every multiple of 50 v it
// also shows the average speed. A stop asked for by the host ends the reading
// at a feedback point, damaged compressed data after the lines before them.
// Returns the number of lines handed to the sink.
LinesRead ReadAllLines(PassHost& host, SourceReader& reader, LineSink& sink, LiveSettings& live,
                       PassClock::time_point runStart);

}  // namespace quillon
