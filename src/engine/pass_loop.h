#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <span>
#include <string_view>

#include "engine/live_settings.h"
#include "engine/pass_host.h"
#include "engine/source_reader.h"

namespace quillon {

// What a pass does with each line it reads.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Called before lines[0], lines[1], ... are handed to Take, so that a sink
  // can work on a whole run of lines at once. Called again, for the lines
  // still to come, whenever the matching toggles change during the run.
  virtual void Prepare(std::span<const std::string_view> /*lines*/, const LiveSettings& /*live*/) {}
  // Line `index` of the span last given to Prepare.
  virtual void Take(size_t index, std::string_view line) = 0;
  // Lines first .. first + count - 1 of that span, in order: the same as Take
  // on each of them.
  virtual void TakeRun(std::span<const std::string_view> lines, size_t first, size_t count) {
    for (size_t i = first; i < first + count; ++i) Take(i, lines[i]);
  }
};

// A sink whose TakeRun calls Derived::Take directly, so that the call per
// line can be inlined.
template <typename Derived>
class LineSinkWithRuns : public LineSink {
 public:
  void TakeRun(std::span<const std::string_view> lines, size_t first, size_t count) final {
    Derived& self = static_cast<Derived&>(*this);
    for (size_t i = first; i < first + count; ++i) self.Derived::Take(i, lines[i]);
  }
};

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
