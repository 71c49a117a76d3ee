#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillon {

// Where the window state and the application log live. A program run from
// where the build put it (or from a copy) keeps both beside its executable;
// an installed program keeps them in the user's XDG folders, unless a state
// file already stands beside its executable (portable use).
struct StatePaths {
  std::string ini;
  std::string log;
  bool besideExecutable = true;
};

// The parts of the environment the rule reads: $HOME, $XDG_CONFIG_HOME and
// $XDG_STATE_HOME (empty when unset).
struct StateEnvironment {
  std::string home;
  std::string xdgConfigHome;
  std::string xdgStateHome;
};

// The marker that the install step puts into the data folder, relative to the
// executable's folder; the build output has none, so a copy of it stays portable.
std::string InstallMarkerFor(std::string_view executablePath);

// The state file beside the executable: its extension replaced by ".ini", or
// ".ini" appended when the file name has none.
std::string IniBesideExecutable(std::string_view executablePath);

// The rule itself, on an executable path, an environment and a file-existence test.
StatePaths ResolveStatePaths(std::string_view executablePath, const StateEnvironment& environment,
                             const std::function<bool(const std::string&)>& fileExists);

// The full path of the running executable.
std::string RunningExecutablePath();
// The rule for the running program and the real environment.
StatePaths ResolveCurrentStatePaths();
// The same, with the user's folders created when they are the ones chosen
// (for the window, which keeps its state there).
StatePaths CurrentStatePaths();

}  // namespace quillon
