#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "engine/run_driver.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace quillon::faults {

using testing::FakeHost;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Masks for the split tests; SourceText's lines match none, one or several of them.
inline constexpr const char* kMasks = "apple\npear\nplum\n";

// n distinct lines; line i holds "apple" when i % 3 == 0, "pear" when
// i % 5 == 0 and "plum" when i % 7 == 0, and some of them '/' for prepare.
inline std::string SourceText(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += "line/" + std::to_string(100000 + i);
    if (i % 3 == 0) text += " apple";
    if (i % 5 == 0) text += " pear";
    if (i % 7 == 0) text += " plum";
    if (i % 2 == 0) text += "/end";
    text += i % 4 == 0 ? "\r\n" : "\n";
  }
  return text;
}

inline int64_t CountLines(const std::string& bytes) {
  int64_t lines = 0;
  for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) {
    ++lines;
  }
  return lines;
}

// The bytes of every target file of a pass, by target index.
using TargetFiles = std::map<int, std::string>;

inline TargetFiles FilesOf(const std::vector<std::string>& names) {
  TargetFiles files;
  for (size_t k = 0; k < names.size(); ++k) {
    if (!names[k].empty() && std::filesystem::is_regular_file(names[k])) {
      files[static_cast<int>(k)] = ReadFile(names[k]);
    }
  }
  return files;
}

// What the same pass writes when every target can be written: the inputs of
// `like` with 257 fresh names in a folder of its own.
inline TargetFiles ReferenceRun(const FakeHost& like, SplitMethod method) {
  TempDir dir;
  FakeHost host;
  host.source = like.source;
  host.masks = like.masks;
  host.bufferText = like.bufferText;
  host.bufferSize = like.bufferSize;
  host.prepareSetting = like.prepareSetting;
  host.useSubstring = like.useSubstring;
  host.unicodeMode = like.unicodeMode;
  for (int k = 0; k < kAllTargets; ++k) host.names.push_back(dir.File(std::to_string(k)));
  ProgramState state;
  const PassOutcome outcome = RunDriver(host, state, method);
  EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.Describe();
  return FilesOf(host.names);
}

// The pass lost exactly the lines of the targets in `bad` and said so, target
// by target; every other target's file holds exactly what the reference run
// wrote, so every line counted as written is in its file once.
inline void ExpectOnlyBadTargetsLost(const FakeHost& host, const PassOutcome& outcome,
                                     const TargetFiles& reference, const std::set<int>& bad) {
  ASSERT_EQ(host.completions.size(), 1u) << "the pass did not complete";
  std::map<int, int64_t> lost;
  for (const auto& target : outcome.failures.targets) {
    lost[target.index] += target.lines;
    const std::string name = static_cast<size_t>(target.index) < host.names.size()
                                 ? host.names[static_cast<size_t>(target.index)]
                                 : "";
    EXPECT_EQ(target.path, name) << "target " << target.index;
    // An empty name has no system reason; a name that failed has one.
    EXPECT_EQ(target.reason.empty(), name.empty()) << target.path << ": " << target.reason;
  }
  int64_t expectedLost = 0;
  for (const auto& [k, bytes] : reference) {
    if (bad.contains(k)) {
      EXPECT_EQ(lost[k], CountLines(bytes)) << "lines lost from target " << k;
      expectedLost += CountLines(bytes);
    } else {
      EXPECT_EQ(lost.count(k), 0u) << "target " << k << " reported lost";
      EXPECT_EQ(ReadFile(host.names.at(static_cast<size_t>(k))), bytes) << "target " << k;
    }
  }
  EXPECT_EQ(outcome.failures.LostLines(), expectedLost);
  EXPECT_EQ(host.completionFailures.at(0).LostLines(), expectedLost);
}

// Limits the size of the files this process writes (RLIMIT_FSIZE) while it
// lives, with SIGXFSZ ignored so that a write past the limit fails instead
// of ending the process; both are restored when it goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ok_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
    if (!ok_) return;
    oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old_;
    limited.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    if (oldSignal_ != SIG_ERR) ::signal(SIGXFSZ, oldSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  struct rlimit old_ {};
  sighandler_t oldSignal_ = SIG_ERR;
  bool ok_ = false;
};

}  // namespace quillon::faults
