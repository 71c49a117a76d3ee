#include "engine/pass/pass_loop.h"

#include <algorithm>
#include <new>
#include <vector>

#include "lineops/errors.h"

namespace quillon {

PassClock::time_point PassStartTime() {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(PassClock::now());
}

int64_t WholeSecondsSince(PassClock::time_point start) {
  const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(PassClock::now());
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
  if (elapsed < 0) elapsed = -elapsed;
  return elapsed / 1000;
}

namespace {

// The next multiple of v after n.
int64_t NextMultiple(int64_t n, int64_t v) {
  return (n / v + 1) * v;
}

// The next run of lines; memory that runs out for them ends the pass with a
// message that says so. While the source keeps the pass waiting, a stop
// request counts at once; after a second, the host's events run too, as at a
// feedback point (a window would not see its Esc otherwise). A source that
// keeps up never meets either, so feedback stays where it was.
bool NextLines(PassHost& host, SourceReader& reader, std::vector<std::string_view>& lines,
               LiveSettings& live) {
  const auto watch = [&host, &live](std::chrono::steady_clock::duration waited) {
    if (waited >= std::chrono::seconds(1) && host.ProcessEvents()) {
      if (host.StopRequested()) throw PassStopped();
      live = LiveSettings::Read(host);  // a change of matching applies from the next run
    }
    return host.StopPassRequested();
  };
  try {
    return reader.Next(lines, watch);
  } catch (const std::bad_alloc&) {
    throw NotEnoughMemory("reading the source");
  }
}

LinesRead ReadLines(PassHost& host, SourceReader& reader, LineSink& sink, LiveSettings& live,
                    PassClock::time_point runStart, int64_t skip, int64_t& counter) {
  PassProgress progress{0, 0, reader.SizeAtOpen(), runStart};
  std::vector<std::string_view> lines;
  // However the loop is left, the sink lets go of the lines before they go.
  struct Release {
    explicit Release(LineSink& s) : sink(s) {}
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;
    ~Release() { sink.ReleaseLines(); }
    LineSink& sink;
  } const release(sink);
  // The interval only changes while events run, and a multiple of 50 v is a
  // multiple of v, so only the feedback points need the full test.
  int64_t nextFeedback = live.feedbackInterval;

  // The feedback step, once `counter` has reached nextFeedback; `last` is the
  // last line counted. Returns false when the host asked for a stop.
  bool matchingChanged = false;
  const auto feedback = [&](std::string_view last) {
    if (host.ProcessEvents()) {
      if (host.StopRequested()) throw PassStopped();
      const LiveSettings fresh = LiveSettings::Read(host);
      matchingChanged = !fresh.SameMatching(live);
      live = fresh;
    }
    host.ShowCounter(counter, false);
    progress.lines = counter;
    progress.bytesRead = reader.OffsetAfter(last);
    host.ShowProgress(progress);
    // A stop leaves the lines after this one unread by the sink, though
    // the reader may hold them already.
    if (host.StopPassRequested()) return false;
    const int64_t v = live.feedbackInterval;
    if (counter % (50 * v) == 0) {
      host.ShowSpeed(counter / (WholeSecondsSince(runStart) + 1));
    }
    nextFeedback = NextMultiple(counter, v);
    return true;
  };

  for (;;) {
    try {
      if (!NextLines(host, reader, lines, live)) break;
    } catch (const CompressedDataError&) {
      return {counter, false, std::current_exception()};
    }
    std::span<const std::string_view> rest(lines);
    // The lines a resumed pass passes over: counted, never matched or routed.
    while (!rest.empty() && counter < skip) {
      const auto count = static_cast<size_t>(
          std::min({static_cast<int64_t>(rest.size()), nextFeedback - counter, skip - counter}));
      sink.Skip(static_cast<int64_t>(count));
      counter += static_cast<int64_t>(count);
      const std::string_view last = rest[count - 1];
      rest = rest.subspan(count);
      if (counter == nextFeedback && !feedback(last)) return {skip, true, nullptr};
    }
    while (!rest.empty()) {
      sink.Prepare(rest, live);
      size_t taken = 0;
      matchingChanged = false;
      while (taken < rest.size() && !matchingChanged) {
        // The lines up to the next feedback point, in one call.
        const auto count = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(rest.size() - taken), nextFeedback - counter));
        sink.TakeRun(rest, taken, count);
        taken += count;
        counter += static_cast<int64_t>(count);
        if (counter != nextFeedback) continue;
        if (!feedback(rest[taken - 1])) return {counter, true, nullptr};
      }
      rest = rest.subspan(taken);
    }
  }
  // A stop asked for while the source kept the pass waiting.
  if (reader.Interrupted()) return {std::max(counter, skip), true, nullptr};
  return {counter, false, nullptr};
}

}  // namespace

LinesRead ReadAllLines(PassHost& host, SourceReader& reader, LineSink& sink, LiveSettings& live,
                       PassClock::time_point runStart, int64_t skip) {
  int64_t counter = 0;  // lines counted: passed over or handed to the sink
  try {
    try {
      return ReadLines(host, reader, sink, live, runStart, skip, counter);
    } catch (const std::bad_alloc&) {
      // What the buffers, the matching and the reading need is reported where
      // it runs out; this is for anything else.
      throw NotEnoughMemory("the pass");
    }
  } catch (const PassStopped&) {
    throw;
  } catch (...) {
    // A pass that fails shows how far it came, as one that ends does.
    host.ShowCounter(counter, true);
    throw;
  }
}

}  // namespace quillon
