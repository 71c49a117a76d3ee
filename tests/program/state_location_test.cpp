/*
 * Checks where the ini and log files go for a given executable path, environment and set of
 * existing files. The table test passes its own environment and file lookup to ResolveStatePaths,
 * so its results don't depend on the machine. The last test asks for the paths of the running test
 * program instead.
 */
#include "program/state_location.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillon {
namespace {

struct LocationCase {
  const char* name;
  std::string executable;
  std::set<std::string> existing;  // files that stand on the (pretend) disk
  StateEnvironment environment;
  std::string ini;
  std::string log;
};

// With both XDG values empty, the expected folders are .config and .local/state below the home
// folder.
StateEnvironment Home() {
  return {.home = "/home/ann", .xdgConfigHome = "", .xdgStateHome = ""};
}

TEST(StateLocationTest, InstalledUsesTheUsersFoldersOtherwiseBesideTheExecutable) {
  const std::string usrMarker = InstallMarkerFor("/usr/bin/quillon");
  // The marker is made from quillon, yet the case below runs quillon-cli from the same folder:
  // both programs must find the same marker, and both use quillon.ini and quillon.log.
  const std::string optMarker = InstallMarkerFor("/opt/q/bin/quillon");
  const LocationCase cases[] = {
      {"build output",
       "/home/ada/quillon/build/src/app/quillon",
       {},
       Home(),
       "/home/ada/quillon/build/src/app/quillon.ini",
       "/home/ada/quillon/build/src/app/quillon.log"},
      {"copy without marker",
       "/usr/bin/quillon",
       {},
       Home(),
       "/usr/bin/quillon.ini",
       "/usr/bin/quillon.log"},
      {"installed",
       "/usr/bin/quillon",
       {usrMarker},
       Home(),
       "/home/ann/.config/quillon/quillon.ini",
       "/home/ann/.local/state/quillon/quillon.log"},
      {"installed, other prefix",
       "/opt/q/bin/quillon-cli",
       {optMarker},
       Home(),
       "/home/ann/.config/quillon/quillon.ini",
       "/home/ann/.local/state/quillon/quillon.log"},
      {"installed, XDG set",
       "/usr/bin/quillon",
       {usrMarker},
       {.home = "/home/ann", .xdgConfigHome = "/cfg", .xdgStateHome = "/st"},
       "/cfg/quillon/quillon.ini",
       "/st/quillon/quillon.log"},
      {"installed, relative XDG ignored",
       "/usr/bin/quillon",
       {usrMarker},
       {.home = "/home/ann", .xdgConfigHome = "cfg", .xdgStateHome = "st"},
       "/home/ann/.config/quillon/quillon.ini",
       "/home/ann/.local/state/quillon/quillon.log"},
      {"installed, portable ini beside",
       "/usr/bin/quillon",
       {usrMarker, "/usr/bin/quillon.ini"},
       Home(),
       "/usr/bin/quillon.ini",
       "/usr/bin/quillon.log"},
  };
  for (const LocationCase& c : cases) {
    // The lookup answers from the case's own set, so a marker or ini file counts as present only
    // when the case lists it.
    const StatePaths paths =
        ResolveStatePaths(c.executable, c.environment,
                          [&](const std::string& path) { return c.existing.contains(path); });
    EXPECT_EQ(paths.ini, c.ini) << c.name;
    EXPECT_EQ(paths.log, c.log) << c.name;
    // The expected flag follows from the expected ini path: "/usr/bin/quillon.ini" is the
    // executable plus ".ini", so true; a path below /home/ann/.config gives false.
    EXPECT_EQ(paths.besideExecutable, c.ini == c.executable + ".ini") << c.name;
  }
}

// The marker lies in the data folder of the same prefix as the executable,
// never beside the executable itself (where a copied build would carry it).
TEST(StateLocationTest, MarkerIsInTheDataFolderOfTheExecutablesPrefix) {
  EXPECT_EQ(InstallMarkerFor("/usr/bin/quillon"), "/usr/share/quillon/installed");
  EXPECT_EQ(InstallMarkerFor("/opt/q/bin/quillon-cli"), "/opt/q/share/quillon/installed");
}

TEST(StateLocationTest, TheRunningTestIsABuildOutputAndKeepsItsStateBesideIt) {
  // This one looks at the real disk, so it needs a test program that runs from a folder without an
  // install marker for its prefix.
  const StatePaths paths = CurrentStatePaths();
  EXPECT_TRUE(paths.besideExecutable);
  EXPECT_EQ(paths.log, RunningExecutablePath() + ".log");
  EXPECT_TRUE(paths.ini.ends_with("program_tests.ini")) << paths.ini;
}

}  // namespace
}  // namespace quillon
