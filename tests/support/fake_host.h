#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/pass_defaults.h"
#include "engine/pass_host.h"
#include "engine/write_failures.h"

namespace quillon::testing {

// A window stand-in: inputs are plain fields, and everything the pass shows
// is recorded. `onEvents` runs inside ProcessEvents, where a real window
// would let the user change things.
class FakeHost : public PassHost {
 public:
  std::string source;
  std::string masks;
  std::string bufferText = std::to_string(kDefaultBufferSize);
  std::string prepareSetting{kDefaultPrepareSetting};
  int32_t bufferSize = kDefaultBufferSize;
  int32_t feedbackInterval = kDefaultFeedbackInterval;
  bool useSubstring = true;
  bool unicodeMode = false;
  std::vector<std::string> names;
  std::function<void(FakeHost&)> onEvents;
  std::function<void(int)> onTargetName;
  // Asked at every feedback point, after the counter, and while the pass waits
  // for its source: true stops the pass.
  std::function<bool(const FakeHost&)> stopPassWhen;

  std::vector<std::string> log;
  std::vector<std::string> problems;
  std::vector<std::string> problemDetails;  // path ": " reason, one per problem
  std::vector<std::string> completions;
  std::vector<WriteFailures> completionFailures;
  std::vector<bool> inputsEnabled;
  std::vector<int64_t> counters;
  std::optional<int64_t> finalCounter;
  std::vector<int64_t> speeds;
  std::vector<PassProgress> progress;
  std::vector<int> nameReads;  // one per write
  int64_t eventRuns = 0;
  bool inputsDisabledAtCompletion = false;
  bool currentlyEnabled = true;

  // The generated name of every target, as the window makes them.
  void GenerateNames() {
    names.clear();
    for (int k = 0; k < kAllTargets; ++k) names.push_back(DefaultTargetName(source, k));
  }
  std::string NameOf(int k) const { return names.at(static_cast<size_t>(k)); }

  std::string SourcePath() override { return source; }
  std::string MaskText() override { return masks; }
  std::string BufferSizeText() override { return bufferText; }
  std::string PrepareSetting() override { return prepareSetting; }
  int32_t BufferSize() override { return bufferSize; }
  int32_t FeedbackInterval() override { return feedbackInterval; }
  bool UseSubstring() override { return useSubstring; }
  bool UnicodeMode() override { return unicodeMode; }
  std::optional<std::string> TargetName(int k) override {
    // Reads while the inputs are disabled are the writes of a running pass.
    if (!currentlyEnabled) {
      nameReads.push_back(k);
      if (onTargetName) onTargetName(k);
    }
    if (k < 0 || static_cast<size_t>(k) >= names.size()) return std::nullopt;
    return names[static_cast<size_t>(k)];
  }
  void LogMessage(const std::string& text) override { log.push_back(text); }
  void ShowSourceProblem(const std::string& text, const std::string& path,
                         const std::string& reason) override {
    problems.push_back(text);
    problemDetails.push_back(path + ": " + reason);
  }
  void ShowCompletion(const std::string& text, const WriteFailures& failures) override {
    completions.push_back(text);
    completionFailures.push_back(failures);
    inputsDisabledAtCompletion = !currentlyEnabled;
  }
  void SetInputsEnabled(bool enabled) override {
    inputsEnabled.push_back(enabled);
    currentlyEnabled = enabled;
  }
  void ShowCounter(int64_t lines, bool final) override {
    if (final) {
      finalCounter = lines;
    } else {
      counters.push_back(lines);
    }
  }
  void ShowSpeed(int64_t linesPerSecond) override { speeds.push_back(linesPerSecond); }
  void ShowProgress(const PassProgress& p) override { progress.push_back(p); }
  bool StopPassRequested() override { return stopPassWhen && stopPassWhen(*this); }
  bool ProcessEvents() override {
    ++eventRuns;
    if (onEvents) onEvents(*this);
    return true;
  }
};

}  // namespace quillon::testing
