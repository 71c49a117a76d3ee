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
// Returns the number of lines counted.
//
// The first `skip` lines are counted, with feedback, but not handed to the
// sink (it is told how many it missed, LineSink::Skip): a resumed pass. A stop
// before they are all counted returns `skip` as the lines, since the targets
// hold the output of that many; a source that ends sooner returns fewer.
LinesRead ReadAllLines(PassHost& host, SourceReader& reader, LineSink& sink, LiveSettings& live,
                       PassClock::time_point runStart, int64_t skip = 0);

}  // namespace quillon
