#include "app/window_host.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include "app/dialogs.h"
#include "app/memo_text.h"
#include "app/unit1.h"
#include "engine/write_failures.h"
#include "report/app_log.h"

namespace quillon {

std::string WindowHost::SourcePath() {
  return form_.Edit1->text().toStdString();
}

std::string WindowHost::MaskText() {
  return MemoText(*form_.Memo1);
}

std::string WindowHost::BufferSizeText() {
  return form_.Edit2->text().toStdString();
}

std::string WindowHost::PrepareSetting() {
  return form_.Edit3->text().toStdString();
}

int32_t WindowHost::BufferSize() {
  return form_.Edit2->value();
}

int32_t WindowHost::FeedbackInterval() {
  return form_.SpinEdit1->value();
}

bool WindowHost::UseSubstring() {
  return form_.UseSubstring;
}

bool WindowHost::UnicodeMode() {
  return form_.UnicodeMode;
}

std::optional<std::string> WindowHost::TargetName(int k) {
  std::vector<std::string> lines = MemoLines(*form_.MemoFileNames);
  if (k < 0 || static_cast<size_t>(k) >= lines.size()) return std::nullopt;
  return std::move(lines[static_cast<size_t>(k)]);
}

void WindowHost::LogMessage(const std::string& text) {
  log_.LogMessage(form_.MenuItem23->isChecked(), text);
}

void WindowHost::ShowSourceProblem(const std::string& text) {
  dialogs_.ShowMessage(QString::fromStdString(text));
}

// Lines that could not be written are named after the completion text, so
// that a pass that lost lines never reads as plain success.
void WindowHost::ShowCompletion(const std::string& text, const WriteFailures& failures) {
  std::string message = text;
  if (!failures.empty()) message += "\r\n\r\n" + failures.Describe();
  dialogs_.ShowMessage(QString::fromStdString(message));
}

void WindowHost::SetInputsEnabled(bool enabled) {
  form_.SetInputsEnabled(enabled);
}

void WindowHost::ShowCounter(int64_t lines, bool final) {
  if (!eventsJustRan_ && !final) return;
  form_.LabelCurrentLine->setText(QString::number(lines));
  if (final) ApplySpeed();
}

void WindowHost::ShowSpeed(int64_t linesPerSecond) {
  pendingSpeed_ = linesPerSecond;
  if (eventsJustRan_) ApplySpeed();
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
  const QString text = QString::number(*pendingSpeed_);
  if (form_.Label7->text() != text) form_.Label7->setText(text);
  pendingSpeed_.reset();
}

}  // namespace quillon
