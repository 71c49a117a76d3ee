/*
 * Answers questions about target and source paths before files are read or written: whether names
 * follow the generated pattern, whether folders can take new files, and which files hold data.
 * Apart from RemoveRegularFiles, which deletes, the functions just look. The ones that return a
 * problem as text use an empty string for none, and their answers describe the moment of the call,
 * as the file system may change afterwards.
 */
#include "engine/target_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/pass_defaults.h"
#include "lineops/errors.h"

namespace quillon {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// What stat's failure means to a user who typed the path.
std::string MissingReason(int error) {
  if (error == ENOENT || error == ENOTDIR) return "does not exist";
  if (error == EACCES) return "permission denied";
  return std::strerror(error);
}

}  // namespace

std::optional<std::string> GeneratedNamesSource(const std::vector<std::string>& names) {
  std::optional<GeneratedNames> generated = FindGeneratedNames(names);
  if (!generated) return std::nullopt;
  return std::move(generated->source);
}

std::optional<GeneratedNames> FindGeneratedNames(const std::vector<std::string>& names) {
  // A generated list names all the targets, so any other length is refused; this also keeps
  // front() off an empty list.
  if (names.size() != static_cast<size_t>(kAllTargets)) return std::nullopt;
  const std::string& first = names.front();
  for (const std::string_view ending : kGeneratedNameEndings) {
    const std::string firstEnding = DefaultTargetName("", 0, ending);  // ".0.txt"
    if (!first.ends_with(firstEnding)) continue;
    // From "web.0.txt" with the ending ".txt" the source is "web", and the name at index 1 must
    // then be "web.1.txt". A single name that differs rejects the whole list.
    GeneratedNames generated{first.substr(0, first.size() - firstEnding.size()), ending};
    for (int k = 1; k < kAllTargets; ++k) {
      if (names[static_cast<size_t>(k)] != DefaultTargetName(generated.source, k, ending)) {
        return std::nullopt;
      }
    }
    return generated;
  }
  return std::nullopt;
}

std::string FolderOf(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  // "a.txt" gives ".", "/a.txt" gives "/" and "/data/a.txt" gives "/data".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

std::string FolderProblem(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return MissingReason(errno);
  if (!S_ISDIR(info.st_mode)) return "is not a folder";
  // Creating a file in a folder takes both the write and the search permission.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return std::string("is not writable (") + std::strerror(errno) + ")";
  }
  return {};
}

std::vector<UnwritableFolder> UnwritableFolders(const std::vector<std::string>& files) {
  std::vector<std::string> seen;
  std::vector<UnwritableFolder> problems;
  for (const std::string& file : files) {
    std::string folder = FolderOf(file);
    // Targets often share a folder, so each is examined and reported once, in the order of first
    // appearance.
    if (Contains(seen, folder)) continue;
    std::string reason = FolderProblem(folder);
    if (!reason.empty()) problems.push_back({folder, std::move(reason)});
    seen.push_back(std::move(folder));
  }
  return problems;
}

std::vector<std::string> NonEmptyFiles(const std::vector<std::string>& files) {
  std::vector<std::string> found;
  for (const std::string& file : files) {
    struct stat info {};
    // stat follows links, so a link to a file with data counts. A path that cannot be examined is
    // left out, not reported.
    if (file.empty() || ::stat(file.c_str(), &info) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_size > 0 && !Contains(found, file)) found.push_back(file);
  }
  return found;
}

void RemoveRegularFiles(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    struct stat info {};
    if (file.empty() || ::lstat(file.c_str(), &info) != 0) continue;
    // A symbolic link to a regular file goes, not the file it points to.
    if (S_ISLNK(info.st_mode) && (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) {
      continue;
    }
    // For a link that passed the test above, `info` now describes the file it points to. Folders,
    // devices and links that lead nowhere or to something else are left alone.
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) continue;
    // ENOENT means that the file went away since lstat, which is the result wanted. Any other
    // failure stops the loop, with the earlier files already deleted.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      throw CommandError("The output file \"" + file +
                         "\" could not be deleted: " + std::strerror(errno));
    }
  }
}

bool EndsInsideALine(const std::string& path) {
  // Without O_NONBLOCK, opening a named pipe would hang until something opened it for writing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  // Starting from a line end makes the answer false for an empty file, one that is not regular, or
  // a failed read.
  char last = '\n';
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      ::pread(fd, &last, 1, info.st_size - 1) != 1) {
    last = '\n';
  }
  ::close(fd);
  return last != '\n' && last != '\r';
}

std::string SourceFileProblem(const std::string& path) {
  if (path.empty()) return "no file name was given";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return MissingReason(errno);
  // Only folders are refused here: pipes and devices pass, and whether the file can be read is not
  // tested.
  if (S_ISDIR(info.st_mode)) return "is a folder";
  return {};
}

}  // namespace quillon
