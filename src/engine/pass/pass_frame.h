#pragma once

#include <string>
#include <vector>

#include "engine/command_table.h"
#include "engine/live_settings.h"
#include "engine/pass/pass_loop.h"
#include "engine/pass_host.h"
#include "engine/pass_state.h"
#include "engine/source/source_reader.h"

namespace quillon {

// What the frame has found out when a pass starts.
struct PassStart {
  const std::string& path;  // the source, as the host named it
  FileIdentity source;      // the file behind it
  PassClock::time_point runStart;
  WriteFailures& failures;  // what goes wrong without stopping the pass
};

// What one kind of pass does with its lines; RunPass does everything around
// them. Called in this order, each at most once.
class PassBody {
 public:
  virtual ~PassBody() = default;
  // Before the pass starts: the targets it may write, in the order of its
  // final flush. A pass that would write to its own source is refused.
  virtual std::vector<int> Targets(PassHost& /*host*/) { return {}; }
  // Once Targets has run: the targets the pass can write to, each of which
  // needs a name.
  virtual std::vector<int> WrittenTargets() const { return {}; }
  // The files besides the targets that the pass appends to (a report).
  virtual std::vector<std::string> OtherOutputFiles(PassHost& /*host*/) { return {}; }
  // Once the inputs are disabled: what the pass reads before its first line.
  // `live` is the frame's copy of the live values, kept fresh during the pass.
  virtual void Start(PassHost& host, const PassStart& start, const LiveSettings& live) = 0;
  // With the source open: the sink that takes the lines.
  virtual LineSink& Sink(const SourceReader& reader) = 0;
  // After the last line, once the final counter is shown: writes what is left.
  // Also after a stop (outcome.stopped), as if the source ended there.
  virtual void Finish(const PassStart& start, PassOutcome& outcome) = 0;
  // When the pass ends, however it ends, before an error enables the inputs:
  // lets go of what Start and Sink made.
  virtual void Release() noexcept {}
};

// One pass of `command` over the source named by the host: checks the source
// and the targets, asks the host before writing where it may not be meant to
// (names made for another source, folders that cannot be written, a split's
// outputs that already hold lines; a cancel ends it there), logs the start, disables the inputs,
// hands every line to the body's sink with feedback, reports a source cut short, logs the end,
// shows the completion and enables the inputs. Errors that stop the pass are thrown (CommandError,
// or std::system_error from the file layer) after the inputs are enabled again; what was already
// written stays. A host that is closing (StopRequested) ends the pass with PassStopped and nothing
// more written; a stop asked for by the user (StopPassRequested) ends it at a feedback point like a
// pass over the lines read so far, logged and shown as stopped.
//
// With `resumeAfter` N > 0 the pass continues one stopped after N lines: the
// targets already hold lines, so nothing is asked about them; the first N
// lines are counted but not routed, and a source of fewer lines is an error
// with nothing written.
PassOutcome RunPass(PassHost& host, ProgramState& state, const Command& command, PassBody& body,
                    int64_t resumeAfter = 0);

// "Job is done :)" CR LF n " records processed".
std::string CompletionText(int64_t lines);

}  // namespace quillon
