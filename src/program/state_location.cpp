/*
 * Decides where the state file and the log live: beside the executable or in the user's XDG
 * folders. ResolveStatePaths holds the rule and takes the path, environment and file test as
 * arguments, so it reads nothing from the system itself. ResolveCurrentStatePaths feeds it the
 * real values and creates nothing; CurrentStatePaths adds the creation of the folders.
 */
#include "program/state_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "quillon_version.h"

namespace quillon {

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  // getenv returns null for an unset name, and a std::string must not be built from null.
  return value != nullptr ? value : "";
}

std::string HomeFolder() {
  std::string home = Variable("HOME");
  if (!home.empty()) return home;
  // No $HOME (a service, say): the password database still knows the folder.
  const struct passwd* entry = ::getpwuid(::getuid());  // NOLINT(concurrency-mt-unsafe)
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// An XDG variable counts only when it holds an absolute path; otherwise the
// folder under $HOME applies.
std::filesystem::path XdgFolder(const std::string& variable, const std::string& home,
                                const char* fallbackUnderHome) {
  // Empty and relative values both fail this test: with home "/home/u", a config value of "conf"
  // gives "/home/u/.config".
  if (variable.starts_with('/')) return variable;
  return std::filesystem::path(home) / fallbackUnderHome;
}

}  // namespace

std::string InstallMarkerFor(std::string_view executablePath) {
  const std::filesystem::path folder = std::filesystem::path(executablePath).parent_path();
  // The ".." parts are folded by text alone, so the disk is not read and symbolic links are not
  // followed.
  return (folder / kInstallMarkerFromBinary).lexically_normal().string();
}

std::string IniBesideExecutable(std::string_view executablePath) {
  std::filesystem::path path(executablePath);
  path.replace_extension(".ini");
  return path.string();
}

StatePaths ResolveStatePaths(std::string_view executablePath, const StateEnvironment& environment,
                             const std::function<bool(const std::string&)>& fileExists) {
  StatePaths beside{.ini = IniBesideExecutable(executablePath),
                    .log = std::string(executablePath) + ".log",
                    .besideExecutable = true};
  // With the marker present and no .ini beside the executable, home "/home/u" and no XDG variables
  // give "/home/u/.config/quillon/quillon.ini" and "/home/u/.local/state/quillon/quillon.log". The
  // .ini test runs only once the marker is found.
  if (!fileExists(InstallMarkerFor(executablePath)) || fileExists(beside.ini)) return beside;
  const std::filesystem::path config =
      XdgFolder(environment.xdgConfigHome, environment.home, ".config");
  const std::filesystem::path state =
      XdgFolder(environment.xdgStateHome, environment.home, ".local/state");
  return {.ini = (config / "quillon" / "quillon.ini").string(),
          .log = (state / "quillon" / "quillon.log").string(),
          .besideExecutable = false};
}

std::string RunningExecutablePath() {
  std::error_code error;
  // On Linux this link names the running program's file; a failed read yields an empty string
  // instead of an exception.
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

StatePaths ResolveCurrentStatePaths() {
  const StateEnvironment environment{.home = HomeFolder(),
                                     .xdgConfigHome = Variable("XDG_CONFIG_HOME"),
                                     .xdgStateHome = Variable("XDG_STATE_HOME")};
  return ResolveStatePaths(RunningExecutablePath(), environment, [](const std::string& path) {
    std::error_code error;
    // With the error argument, a path that cannot be examined counts as absent and does not throw.
    return std::filesystem::is_regular_file(path, error);
  });
}

StatePaths CurrentStatePaths() {
  StatePaths paths = ResolveCurrentStatePaths();
  if (!paths.besideExecutable) {
    // A folder that cannot be made leaves the saves to fail silently, as an
    // unwritable folder beside the executable does.
    std::error_code error;
    // The two files have different parent folders, so each needs its own call; an existing folder
    // is left as it is.
    std::filesystem::create_directories(std::filesystem::path(paths.ini).parent_path(), error);
    std::filesystem::create_directories(std::filesystem::path(paths.log).parent_path(), error);
  }
  return paths;
}

}  // namespace quillon
