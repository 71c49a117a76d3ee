// Lines that match every one of 255 masks, in stretches long enough that their
// matches are gathered a piece at a time, beside stretches that match few or
// none: every line still reaches exactly the targets of the masks it matches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/run_driver.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::FakeHost;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(DenseMatchesTest, EveryLineReachesTheTargetsOfAllItsMasks) {
  // Mask i stands for the letter 'a' + i % 5, as a substring or as a wildcard.
  struct Case {
    const char* what;
    bool useSubstring;
    std::string before, after;  // around the letter
  };
  const std::vector<Case> cases = {{"substrings", true, "", ""}, {"wildcards", false, "*", "*"}};

  // 3,000 lines a stretch: all masks (765,000 matches), none, some. Dense
  // first, the pieces are sized by the density from the start; sparse first,
  // the first run is matched whole and its chunks that meet the dense lines
  // stop early, dropping the answers of the chunks after them.
  enum Stretch { kAll, kNone, kSome };
  const std::vector<std::vector<Stretch>> layouts = {{kAll, kNone, kSome, kAll},
                                                     {kNone, kAll, kSome, kAll}};
  for (const std::vector<Stretch>& layout : layouts) {
    SCOPED_TRACE(layout.front() == kAll ? "dense first" : "sparse first");
    std::vector<std::string> lines;
    for (int i = 0; i < 12000; ++i) {
      const std::string number = std::to_string(i);
      switch (layout[static_cast<size_t>(i / 3000)]) {
        case kAll:
          lines.push_back("abcde" + number);
          break;
        case kNone:
          lines.push_back("zz" + number);
          break;
        case kSome:
          lines.push_back((i % 2 == 0 ? "b" : "ce") + number);
      }
    }
    std::string source;
    for (const std::string& line : lines) source += line + "\n";

    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      TempDir dir;
      FakeHost host;
      host.source = dir.File("source.txt");
      host.GenerateNames();
      host.useSubstring = c.useSubstring;
      for (int i = 0; i < 255; ++i) host.masks += c.before + char('a' + i % 5) + c.after + "\n";
      WriteFile(host.source, source);
      ProgramState state;
      RunDriver(host, state, SplitMethod::MasksMany);
      ASSERT_EQ(host.completions.size(), 1u);

      for (int k = 0; k <= 255; ++k) {
        std::string expected;
        for (const std::string& line : lines) {
          const bool hit = k == 0 ? line.find_first_of("abcde") == std::string::npos
                                  : line.find(char('a' + (k - 1) % 5)) != std::string::npos;
          if (hit) expected += line + "\r\n";
        }
        ASSERT_EQ(ReadFile(host.NameOf(k)), expected) << "target " << k;
      }
    }
  }
}

}  // namespace
}  // namespace quillon
