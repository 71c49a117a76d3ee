#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "engine/pass_host.h"

namespace quillon {

class AppLog;
class Dialogs;
class PassWindow;

// What a pass sees of the main window.
//
// A pass runs on the user-interface thread, inside the menu handler that
// started it; the window stays alive only because the pass calls
// ProcessEvents() at its feedback points. Letting events run costs about
// 100 us under X11, so events run at most every kEventInterval of steady
// time; a faster feedback interval then costs a clock read, not a repaint.
// The counter and speed labels are only set when events have just run (or at
// the end of the pass), since nothing could paint them in between.
//
// Live values (matching toggles, buffer size, feedback interval, target names)
// are read straight from the window: they can only change inside
// ProcessEvents().
//
// The Stop command sets StopPassRequested(): the pass ends at its next
// feedback point, writing what its buffers hold. Closing the window (or
// SIGTERM, SIGHUP) during a pass stops it the same way and then ends the
// program; the box at the end of such a pass is shown only when something
// was lost, and not at all for a signal, where nobody may be there to answer.
class WindowHost final : public PassHost {
 public:
  static constexpr std::chrono::milliseconds kEventInterval{25};

  WindowHost(PassWindow& window, Dialogs& dialogs, const AppLog& log)
      : window_(window), dialogs_(dialogs), log_(log) {}

  // The Stop command; cleared when the next pass starts.
  void RequestPassStop() { stopPassRequested_ = true; }
  // A stop before the program ends: kept until the pass has ended, also when
  // it is asked before the pass reads its first line. `unattended`: no box.
  void RequestStopAndClose(bool unattended) {
    stopPassRequested_ = true;
    closing_ = true;
    unattended_ = unattended || unattended_;
  }

  std::string SourcePath() override;
  std::string MaskText() override;
  std::string BufferSizeText() override;
  std::string PrepareSetting() override;
  int32_t BufferSize() override;
  int32_t FeedbackInterval() override;
  bool UseSubstring() override;
  bool UnicodeMode() override;
  std::optional<std::string> TargetName(int k) override;
  void LogMessage(const std::string& text) override;
  void ShowSourceProblem(const std::string& text, const std::string& path,
                         const std::string& reason) override;
  NamesAnswer AskNamesForOtherSource(const std::string& namesSource, const std::string& source,
                                     std::string_view ending) override;
  void UseGeneratedNames(const std::string& source, std::string_view ending) override;
  bool AskRunWithUnwritableFolders(const std::vector<UnwritableFolder>& folders) override;
  ExistingOutputsAnswer AskExistingOutputs(const std::vector<std::string>& files) override;
  void ShowReportFile(const std::string& path) override { reportFile_ = path; }
  void ShowCompletion(const std::string& text, const WriteFailures& failures) override;
  void SetInputsEnabled(bool enabled) override;
  void ShowCounter(int64_t lines, bool final) override;
  void ShowSpeed(int64_t linesPerSecond) override;
  bool ProcessEvents() override;
  bool StopPassRequested() override { return stopPassRequested_; }
  void ShowProgress(const PassProgress& progress) override;
  void ShowStopped(int64_t lines, const WriteFailures& failures) override;

 private:
  void ApplySpeed();

  PassWindow& window_;
  Dialogs& dialogs_;
  const AppLog& log_;
  bool stopPassRequested_ = false;
  bool closing_ = false;         // the program ends after this pass
  bool unattended_ = false;      // ... because of a signal
  bool passRunning_ = false;     // between disabling and enabling the inputs
  std::string firstTargetName_;  // the first target the pass wrote to
  std::string reportFile_;       // the report a statistics pass appended to
  std::optional<std::chrono::steady_clock::time_point> lastEvents_;
  bool eventsJustRan_ = false;
  std::optional<int64_t> pendingSpeed_;  // computed but not shown yet
};

}  // namespace quillon
