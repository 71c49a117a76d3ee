/*
 * Turns a record of failed writes into two texts: a summary for a message and a listing of the
 * lost lines under headings. Both build one string through AddLine, which puts the break before a
 * line and not after it, so a text with nothing to report stays empty and none ends in a break. A
 * shortened source or a failed report appears in the summary alone; the listing goes through the
 * targets only.
 */
#include "app/outcome_text.h"

#include <vector>

#include "engine/target_checks.h"
#include "engine/write_failures.h"

namespace quillon {

namespace {

std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void AddLine(std::string& text, const std::string& line) {
  if (!text.empty()) text += "\r\n";
  text += line;
}

std::string FileName(const std::string& path) {
  // A path without a slash is returned whole; "/out/a.1.txt" gives "a.1.txt".
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FailureSummary(const WriteFailures& failures) {
  std::string text;
  if (failures.sourceShrink) {
    const SourceShrink& shrink = *failures.sourceShrink;
    AddLine(text, "The source file \"" + shrink.path +
                      "\" became shorter during the pass: " + std::to_string(shrink.expectedBytes) +
                      " bytes were expected, " + std::to_string(shrink.readBytes) + " were read.");
  }
  if (!failures.targets.empty()) {
    // The first target's reason stands for all of them here. With 12 lines lost over two files and
    // "disk full" for the first, the line ends "to 2 files (disk full)."; FailureDetails gives the
    // other reasons.
    const WriteFailures::Target& first = failures.targets.front();
    std::string line = Count(failures.LostLines(), "line", "lines") + " could not be written to " +
                       Count(static_cast<int64_t>(failures.targets.size()), "file", "files");
    if (!first.reason.empty()) line += " (" + first.reason + ")";
    AddLine(text, line + ".");
  }
  if (failures.reportFailed) {
    std::string line = "The report could not be written to " + failures.reportPath;
    if (!failures.reportReason.empty()) line += " (" + failures.reportReason + ")";
    AddLine(text, line);
  }
  return text;
}

std::string FailureDetails(const WriteFailures& failures) {
  // Groups in the order their first file was lost.
  struct Group {
    std::string folder;  // empty for targets without a name
    std::string reason;
    std::vector<const WriteFailures::Target*> targets;
  };
  std::vector<Group> groups;
  for (const WriteFailures::Target& target : failures.targets) {
    const std::string folder = target.path.empty() ? std::string() : FolderOf(target.path);
    Group* group = nullptr;
    // No break is needed after a match: a group is added only when none matches, so each pair of
    // folder and reason occurs once. The pointer is used before the vector can grow again, which
    // could move the groups.
    for (Group& candidate : groups) {
      if (candidate.folder == folder && candidate.reason == target.reason) group = &candidate;
    }
    if (group == nullptr) group = &groups.emplace_back(Group{folder, target.reason, {}});
    group->targets.push_back(&target);
  }
  std::string text;
  for (const Group& group : groups) {
    std::string heading = group.folder.empty() ? "Without a file name" : "In " + group.folder;
    if (!group.reason.empty()) heading += " (" + group.reason + ")";
    AddLine(text, heading + ":");
    for (const WriteFailures::Target* target : group.targets) {
      const std::string name =
          target->path.empty() ? "target " + std::to_string(target->index) : FileName(target->path);
      AddLine(text, "    " + name + ": " + Count(target->lines, "line", "lines"));
    }
  }
  return text;
}

}  // namespace quillon
