#include "app/window_host.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include "app/dialogs.h"
#include "app/pass_window.h"
#include "engine/write_failures.h"
#include "report/app_log.h"

namespace quillon {

std::string WindowHost::SourcePath() {
  return window_.SourcePath();
}

std::string WindowHost::MaskText() {
  return window_.MaskText();
}

std::string WindowHost::BufferSizeText() {
  return window_.BufferSizeText();
}

std::string WindowHost::PrepareSetting() {
  return window_.PrepareSetting();
}

int32_t WindowHost::BufferSize() {
  return window_.BufferSize();
}

int32_t WindowHost::FeedbackInterval() {
  return window_.FeedbackInterval();
}

bool WindowHost::UseSubstring() {
  return window_.UseSubstring();
}

bool WindowHost::UnicodeMode() {
  return window_.UnicodeMode();
}

std::optional<std::string> WindowHost::TargetName(int k) {
  std::vector<std::string> lines = window_.TargetNames();
  if (k < 0 || static_cast<size_t>(k) >= lines.size()) return std::nullopt;
  // Once the pass runs, a name is read for each write.
  if (passRunning_ && firstTargetName_.empty()) firstTargetName_ = lines[static_cast<size_t>(k)];
  return std::move(lines[static_cast<size_t>(k)]);
}

void WindowHost::LogMessage(const std::string& text) {
  log_.LogMessage(window_.ApplicationLogEnabled(), text);
}

void WindowHost::ShowSourceProblem(const std::string& text) {
  dialogs_.ShowMessage(QString::fromStdString(text));
}

// Lines that could not be written are named after the completion text, so
// that a pass that lost lines never reads as plain success.
// The box offers the folder of the first target written, where a user looks
// for the output.
void WindowHost::ShowCompletion(const std::string& text, const WriteFailures& failures) {
  std::string message = text;
  if (!failures.empty()) message += "\r\n\r\n" + failures.Describe();
  const QString folder = firstTargetName_.empty()
                             ? QString()
                             : QFileInfo(QString::fromStdString(firstTargetName_)).absolutePath();
  dialogs_.ShowOutcome(QString::fromStdString(message), folder);
}

void WindowHost::ShowStopped(int64_t lines, const WriteFailures& failures) {
  ShowCompletion("Job stopped\r\n" + std::to_string(lines) + " records processed", failures);
}

// A pass disables the inputs once it has started: a stop asked for before
// then belongs to an earlier pass.
void WindowHost::SetInputsEnabled(bool enabled) {
  if (!enabled) {
    stopPassRequested_ = false;
    firstTargetName_.clear();
  }
  passRunning_ = !enabled;
  window_.SetInputsEnabled(enabled);
}

void WindowHost::ShowCounter(int64_t lines, bool final) {
  if (!eventsJustRan_ && !final) return;
  window_.ShowLineCount(lines);
  if (final) ApplySpeed();
}

void WindowHost::ShowSpeed(int64_t linesPerSecond) {
  pendingSpeed_ = linesPerSecond;
  if (eventsJustRan_) ApplySpeed();
}

// Worked out only when it can be painted, like the counter.
void WindowHost::ShowProgress(const PassProgress& progress) {
  if (!eventsJustRan_) return;
  const ProgressEstimate estimate = EstimateProgress(progress, std::chrono::system_clock::now());
  window_.ShowProgress(estimate.percent, estimate.secondsLeft);
}

bool WindowHost::ProcessEvents() {
  const auto now = std::chrono::steady_clock::now();
  eventsJustRan_ = !lastEvents_ || now - *lastEvents_ >= kEventInterval;
  if (!eventsJustRan_) return false;
  ApplySpeed();
  QCoreApplication::processEvents();
  lastEvents_ = std::chrono::steady_clock::now();
  return true;
}

void WindowHost::ApplySpeed() {
  if (!pendingSpeed_) return;
  window_.ShowSpeed(*pendingSpeed_);
  pendingSpeed_.reset();
}

}  // namespace quillon
