/*
 * Decides whether a stopped split pass may go on. ResumeRefusal makes three checks in turn, the
 * count of passes, the inputs and the source file's stamp, and the first that fails supplies the
 * message.
 */
#include "app/stopped_pass.h"

namespace quillon {

namespace {

// The inputs that take part in the output of `command`: a change of any other
// does not keep a pass from being resumed.
std::vector<std::string> ChangedInputs(const Command& command, const PassInputs& then,
                                       const PassInputs& now) {
  std::vector<std::string> changed;
  if (then.source != now.source) changed.emplace_back("the source file");
  if (command.usesMasks && then.masks != now.masks) changed.emplace_back("the masks");
  if (then.names != now.names) changed.emplace_back("the output file names");
  if (command.usesMasks &&
      (then.useSubstring != now.useSubstring || then.unicodeMode != now.unicodeMode)) {
    changed.emplace_back("the matching toggles");
  }
  if (command.method == SplitMethod::Prepare && then.prepareSetting != now.prepareSetting) {
    changed.emplace_back("the prepare setting");
  }
  return changed;
}

}  // namespace

std::string ResumeRefusal(const StoppedPass& stopped, const PassInputs& now,
                          int64_t passesStarted) {
  // One pass started since the stop is enough to refuse, even if it had the same inputs.
  if (passesStarted != stopped.passesStartedAtStop) {
    return "Another pass ran after the stopped one, so the stopped pass cannot be resumed.";
  }
  // The command must be set: it is null by default and is dereferenced here.
  const std::vector<std::string> changed = ChangedInputs(*stopped.command, stopped.inputs, now);
  if (!changed.empty()) {
    std::string list;
    for (const std::string& input : changed) list += (list.empty() ? "" : ", ") + input;
    return "Resume continues the stopped pass with its own inputs, and these changed since it "
           "stopped: " +
           list + ". Put them back as they were to resume it.";
  }
  // By now the source path is known to be the stopped pass's own, so both stamps belong to one
  // path. If the stop kept no stamp, there is nothing to compare with and the answer is a refusal.
  if (!stopped.source || StampOfFile(now.source) != stopped.source) {
    return "The source file changed after the pass was stopped (its size or modification "
           "time), so the pass cannot be resumed.";
  }
  return {};
}

}  // namespace quillon
