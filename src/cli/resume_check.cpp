/*
 * Decides from modification times alone whether a stopped pass may be continued, comparing the
 * source with the most recently written output.
 */
#include "cli/resume_check.h"

#include <optional>

#include "engine/file_stamp.h"

namespace quillon::cli {

std::string ResumeProblem(const std::string& source, const std::vector<std::string>& outputs) {
  const std::optional<FileStamp> sourceStamp = StampOfFile(source);
  if (!sourceStamp) return {};  // the pass reports a source it cannot read
  std::optional<int64_t> newest;
  for (const std::string& output : outputs) {
    const std::optional<FileStamp> stamp = StampOfFile(output);
    // Outputs that give no stamp are passed over, so newest stays empty only if none has one.
    if (stamp && (!newest || stamp->modifiedNs > *newest)) newest = stamp->modifiedNs;
  }
  if (!newest) {
    return "Cannot resume: none of the output files of this command exists" +
           (outputs.empty() ? std::string() : " (the first is \"" + outputs.front() + "\")") +
           ". Give the output names of the stopped pass (--prefix or --names).";
  }
  // Equal times pass: with outputs at 100 and 200, a source at 200 is accepted and one at 201
  // refused.
  if (sourceStamp->modifiedNs > *newest) {
    return "Cannot resume: the source file \"" + source +
           "\" was modified after its output files were last written, so it may no longer begin "
           "with the lines the stopped pass read. Run the pass again from the start.";
  }
  return {};
}

}  // namespace quillon::cli
