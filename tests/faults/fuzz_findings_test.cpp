// Faults that the fuzz targets (fuzz/) found, kept as plain tests.

#include <string>
#include <vector>

#include "faults/fault_support.h"
#include "lineops/mask_matcher.h"
#include "lineops/wildcard.h"

namespace quillon::faults {
namespace {

// A substring scanner that missed literal occurrences in the last bytes it
// scanned sent a line near the end of a run to target 0 (found by fuzzing). Every position of a
// mask in lines of every length up to 300:
TEST(FuzzFindings, SubstringNearTheEndOfARunIsFound) {
  MaskMatcher matcher({".com/", ".net/"});
  int missed = 0;
  for (size_t length = 5; length <= 300; ++length) {
    for (size_t at = 0; at + 5 <= length; ++at) {
      std::string line(length, '#');
      line.replace(at, 5, ".com/");
      const std::vector<std::string_view> lines = {line};
      LineMatches matches;
      matcher.MatchLines(lines, 2, MatchPolicy::AllMatches, {true, false}, matches);
      if (matches.ForLine(0).size() != 1 && ++missed <= 5) {
        ADD_FAILURE() << ".com/ at " << at << " of a " << length << "-byte line not found";
      }
    }
  }
  EXPECT_EQ(missed, 0);
}

TEST(FuzzFindings, SubstringNearTheEndOfASourceIsRouted) {
  TempDir dir;
  FakeHost host;
  host.source = dir.File("source.txt");
  WriteFile(host.source, std::string(63, '#') + "\nhttp://x.com/\n");
  host.masks = ".com/\n.net/\n";
  host.GenerateNames();
  ProgramState state;
  RunDriver(host, state, SplitMethod::MasksMany);
  EXPECT_EQ(ReadFile(host.NameOf(1)), "http://x.com/\r\n");
  EXPECT_EQ(ReadFile(host.NameOf(0)), std::string(63, '#') + "\r\n");
}

}  // namespace
}  // namespace quillon::faults
