#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/live_settings.h"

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
  // `count` lines that a resumed pass passes over without handing them on: a
  // sink whose answer for a line depends on the lines before it moves on as if
  // it had taken them.
  virtual void Skip(int64_t /*count*/) {}
  // The lines last given to Prepare are about to go away: a sink that works
  // on them on another thread has stopped when this returns.
  virtual void ReleaseLines() noexcept {}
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

}  // namespace quillon
