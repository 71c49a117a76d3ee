#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Checks made before a pass reads its source, so that nothing is written
// where the user did not mean it: output names made for another source,
// folders that cannot take the outputs, outputs that already hold lines.
// They only look: no file is created or changed, except by RemoveRegularFiles.

// The path whose generated names (DefaultTargetName, every target) the list
// holds exactly, line for line; nullopt for any other list.
std::optional<std::string> GeneratedNamesSource(const std::vector<std::string>& names);

// The same, with the ending the names share (one of kGeneratedNameEndings):
// names generated with ".txt.gz" are those of their source as much as the
// plain ones.
struct GeneratedNames {
  std::string source;
  std::string_view ending;
};
std::optional<GeneratedNames> FindGeneratedNames(const std::vector<std::string>& names);

// The folder a file of that name is created in: "." for a bare name.
std::string FolderOf(const std::string& file);

// Why no new file can be made in `folder`, in a few words that follow its
// name ("does not exist", "is not a folder", "is not writable (Read-only file
// system)"); empty when one can.
std::string FolderProblem(const std::string& folder);

struct UnwritableFolder {
  std::string folder;
  std::string reason;
};
// The folders of `files` that cannot take new files, each once, in the order
// of the first file in each.
std::vector<UnwritableFolder> UnwritableFolders(const std::vector<std::string>& files);

// The regular files among `files` that hold at least one byte, each once.
std::vector<std::string> NonEmptyFiles(const std::vector<std::string>& files);

// Deletes the regular files among `files`; other kinds of file (a FIFO, a
// device) and missing ones are left alone. Throws CommandError naming the
// first file that could not be deleted.
void RemoveRegularFiles(const std::vector<std::string>& files);

// True when the file at path exists, holds bytes and its last byte is neither
// CR nor LF: text appended to it would run on in its last line.
bool EndsInsideALine(const std::string& path);

// Why a pass cannot read `path` as its source ("does not exist", "is a
// folder", "permission denied"); empty when it names an existing file.
std::string SourceFileProblem(const std::string& path);

}  // namespace quillon
