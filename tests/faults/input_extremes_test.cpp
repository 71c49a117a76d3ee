// Inputs at or beyond their limits: a huge mask list, a short or gappy list of
// target names, and two targets that share one file.

#include <cstdio>
#include <filesystem>

#include "faults/fault_support.h"
#include "lineops/errors.h"

namespace quillon::faults {
namespace {

class InputExtremes : public ::testing::Test {
 protected:
  void SetUp() override {
    host.source = dir.File("source.txt");
    host.GenerateNames();
  }
  TempDir dir;
  FakeHost host;
};

std::string Token(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "<%05d>", i);
  return text;
}

// Methods 1 and 2 test the first 255 masks of the 10,000, method 3 all of them.
TEST_F(InputExtremes, TenThousandMasks) {
  constexpr int kMaskCount = 10000;
  struct Line {
    std::string text;
    std::vector<int> masks;  // the masks it holds, ascending
  };
  const std::vector<Line> lines = {
      {"a " + Token(0) + " z", {0}},     {"a " + Token(1) + " z", {1}},
      {"a " + Token(254) + " z", {254}}, {"a " + Token(255) + " z", {255}},
      {"a " + Token(256) + " z", {256}}, {"a " + Token(9999) + " z", {9999}},
      {Token(7) + Token(3), {3, 7}},     {"no mask here", {}},
  };
  std::string source;
  for (const Line& line : lines) source += line.text + "\n";
  WriteFile(host.source, source);

  for (const bool substring : {true, false}) {
    std::string masks;
    for (int i = 0; i < kMaskCount; ++i) {
      masks += substring ? Token(i) : "*" + Token(i) + "*";
      masks += "\r\n";
    }
    host.masks = masks;
    host.useSubstring = substring;
    for (const SplitMethod method :
         {SplitMethod::MasksMany, SplitMethod::MasksSingle, SplitMethod::BlackAndWhite}) {
      SCOPED_TRACE((substring ? "substring, method " : "wildcard, method ") +
                   std::to_string(int(method)));
      TargetFiles expected;
      for (const Line& line : lines) {
        std::vector<int> targets;
        for (const int mask : line.masks) {
          if (method == SplitMethod::BlackAndWhite) {
            targets = {1};
          } else if (mask < kMaskTargets) {
            targets.push_back(mask + 1);
            if (method == SplitMethod::MasksSingle) break;
          }
        }
        if (targets.empty()) targets = {0};
        for (const int k : targets) expected[k] += line.text + "\r\n";
      }
      ProgramState state;
      const PassOutcome outcome = RunDriver(host, state, method);
      EXPECT_EQ(outcome.lines, static_cast<int64_t>(lines.size()));
      EXPECT_TRUE(outcome.failures.empty());
      EXPECT_EQ(FilesOf(host.names), expected);
      for (const auto& [k, bytes] : expected) std::filesystem::remove(host.NameOf(k));
    }
  }
}

// A names list shorter than 257 lines, with empty lines in it: the lines of
// targets without a name are lost and reported, all others are written.
// A target the pass can write to without a name would lose all its lines: the
// pass is refused before it reads or writes anything, naming the first one.
TEST_F(InputExtremes, ShortTargetListWithEmptyNamesIsRefused) {
  WriteFile(host.source, SourceText(2000));
  host.masks = kMasks;
  host.bufferSize = 50;
  for (const SplitMethod method : {SplitMethod::Random, SplitMethod::MasksMany}) {
    SCOPED_TRACE("method " + std::to_string(int(method)));
    TempDir out;
    host.names.clear();
    for (int k = 0; k < 10; ++k) host.names.push_back(out.File(std::to_string(k)));
    host.names[2] = "";
    host.names[3] = "";
    host.completions.clear();
    host.log.clear();

    ProgramState state;
    try {
      RunDriver(host, state, method);
      ADD_FAILURE() << "the pass was not refused";
    } catch (const CommandError& error) {
      EXPECT_NE(std::string(error.what()).find("Target 2 has no output file name"),
                std::string::npos)
          << error.what();
    }
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
    EXPECT_TRUE(host.completions.empty());
    EXPECT_TRUE(host.log.empty());
  }
}

// Two targets that share one file each append whole blocks of B + 1 lines to
// it, and one shorter block at the end: their blocks never mix.
TEST_F(InputExtremes, SamePathForTwoTargetsKeepsBlocksWhole) {
  constexpr int kLines = 1000;
  std::string source;
  std::map<char, int> count;
  for (int i = 0; i < kLines; ++i) {
    const char* word = i % 2 == 0 ? "apple" : i % 3 == 0 ? "pear" : "bread";
    source += std::string(word) + "-" + std::to_string(i) + "\n";
    ++count[word[0]];
  }
  WriteFile(host.source, source);
  host.masks = "apple\npear\n";
  host.names[2] = host.names[1];

  for (const int32_t bufferSize : {1, 4, 37, 10000}) {
    for (const SplitMethod method : {SplitMethod::MasksMany, SplitMethod::MasksSingle}) {
      SCOPED_TRACE("buffer size " + std::to_string(bufferSize) + ", method " +
                   std::to_string(int(method)));
      std::filesystem::remove(host.NameOf(1));
      host.bufferSize = bufferSize;
      ProgramState state;
      const PassOutcome outcome = RunDriver(host, state, method);
      ASSERT_TRUE(outcome.failures.empty());

      // The file as runs of lines of one target: every run is made of whole
      // blocks, and only the last run of a target may end with a short one.
      const std::string file = ReadFile(host.NameOf(1));
      const int64_t block = bufferSize + 1;
      std::map<char, int> seen;
      std::map<char, int> previous = {{'a', -1}, {'p', -1}};
      char runOf = 0;
      int64_t runLength = 0;
      auto endRun = [&] {
        if (runOf == 0) return;
        const bool last = seen[runOf] == count[runOf];
        const int64_t rest = last ? count[runOf] % block : 0;
        EXPECT_TRUE(runLength % block == 0 || runLength % block == rest)
            << "a run of " << runLength << " '" << runOf << "' lines";
      };
      for (size_t begin = 0; begin < file.size();) {
        const size_t end = file.find("\r\n", begin);
        ASSERT_NE(end, std::string::npos);
        const std::string line = file.substr(begin, end - begin);
        begin = end + 2;
        const char kind = line[0];
        ASSERT_TRUE(kind == 'a' || kind == 'p') << line;
        const int index = std::stoi(line.substr(line.find('-') + 1));
        EXPECT_GT(index, previous[kind]) << "out of order: " << line;
        previous[kind] = index;
        if (kind != runOf) {
          endRun();
          runOf = kind;
          runLength = 0;
        }
        ++runLength;
        ++seen[kind];
      }
      endRun();
      EXPECT_EQ(seen['a'], count['a']);
      EXPECT_EQ(seen['p'], count['p']);
    }
  }
}

}  // namespace
}  // namespace quillon::faults
