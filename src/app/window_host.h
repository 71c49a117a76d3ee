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
// Closing the window during a pass sets StopRequested(); the engine then
// stops the pass at its next feedback point without writing what its buffers
// hold, and the program ends once control is back in the main loop. The Stop
// command sets StopPassRequested() instead: the pass ends there, writing what
// its buffers hold.
class WindowHost final : public PassHost {
 public:
  static constexpr std::chrono::milliseconds kEventInterval{25};

  WindowHost(PassWindow& window, Dialogs& dialogs, const AppLog& log)
      : window_(window), dialogs_(dialogs), log_(log) {}

  void RequestStop() { stopRequested_ = true; }
  // The Stop command; cleared when the next pass starts.
  void RequestPassStop() { stopPassRequested_ = true; }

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
  void ShowSourceProblem(const std::string& text) override;
  void ShowCompletion(const std::string& text, const WriteFailures& failures) override;
  void SetInputsEnabled(bool enabled) override;
  void ShowCounter(int64_t lines, bool final) override;
  void ShowSpeed(int64_t linesPerSecond) override;
  bool ProcessEvents() override;
  bool StopRequested() override { return stopRequested_; }
  bool StopPassRequested() override { return stopPassRequested_; }
  void ShowProgress(const PassProgress& progress) override;
  void ShowStopped(int64_t lines, const WriteFailures& failures) override;

 private:
  void ApplySpeed();

  PassWindow& window_;
  Dialogs& dialogs_;
  const AppLog& log_;
  bool stopRequested_ = false;
  bool stopPassRequested_ = false;
  bool passRunning_ = false;     // between disabling and enabling the inputs
  std::string firstTargetName_;  // the first target the pass wrote to
  std::optional<std::chrono::steady_clock::time_point> lastEvents_;
  bool eventsJustRan_ = false;
  std::optional<int64_t> pendingSpeed_;  // computed but not shown yet
};

}  // namespace quillon
