#include "cli/resume_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace quillon::cli {

namespace {

// The modification time of a regular file, to the nanosecond the file system keeps.
std::optional<std::pair<int64_t, int64_t>> ModifiedAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return std::pair<int64_t, int64_t>{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

}  // namespace

std::string ResumeProblem(const std::string& source, const std::vector<std::string>& outputs) {
  const std::optional<std::pair<int64_t, int64_t>> sourceTime = ModifiedAt(source);
  if (!sourceTime) return {};  // the pass reports a source it cannot read
  std::optional<std::pair<int64_t, int64_t>> newest;
  for (const std::string& output : outputs) {
    const auto time = ModifiedAt(output);
    if (time && (!newest || *time > *newest)) newest = time;
  }
  if (!newest) {
    return "Cannot resume: none of the output files of this command exists" +
           (outputs.empty() ? std::string() : " (the first is \"" + outputs.front() + "\")") +
           ". Give the output names of the stopped pass (--prefix or --names).";
  }
  if (*sourceTime > *newest) {
    return "Cannot resume: the source file \"" + source +
           "\" was modified after its output files were last written, so it may no longer begin "
           "with the lines the stopped pass read. Run the pass again from the start.";
  }
  return {};
}

}  // namespace quillon::cli
