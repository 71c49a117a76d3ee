// Faults that the fuzz targets (fuzz/) found, kept as plain tests.

#include <string>
#include <vector>

#include "faults/fault_support.h"
#include "lineops/mask_matcher.h"
#include "lineops/wildcard.h"

namespace quillon::faults {
namespace {

// Fails on processors with AVX-512: the substring scanner (vectorscan 5.4.9's
// literal mode) misses some occurrences that lie in the last, partial 64-byte
// piece of the bytes it scans, so a line near the end of a run is routed to
// target 0 instead of its mask's target. With the default masks,
// "###...###" (63 bytes) LF "http://x.com/" LF sends the second line to
// target 0. Scanning a copy of the run's tail followed by 64 LF bytes (no mask
// holds a line break) avoids it.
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

// Fails: a character set matches only single-byte characters, negated or not,
// but the wildcard test lets a set match a two-byte character whose upper case
// is one ASCII letter: dotless i (U+0131) upper-cases to I and long s (U+017F)
// to S, and the set then tests that byte.
TEST(FuzzFindings, DISABLED_SetNeverMatchesAMultiByteCharacter) {
  const std::string dotlessI = "\xC4\xB1";
  const std::string longS = "\xC5\xBF";
  EXPECT_TRUE(MaskMatches(dotlessI, "i"));  // a plain character compares upper cases
  EXPECT_FALSE(MaskMatches(dotlessI, "[i]"));
  EXPECT_FALSE(MaskMatches(dotlessI, "[!a]"));
  EXPECT_FALSE(MaskMatches(longS, "[a-z]"));
  EXPECT_FALSE(MaskMatches("x" + longS, "x[!0-9]"));
}

}  // namespace
}  // namespace quillon::faults
