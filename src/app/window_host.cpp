/*
 * Stands between a pass and the window: inputs and displays go through window_, questions and
 * results through dialogs_. Disabling the inputs marks the start of a pass and clears what the
 * last one left; from then on TargetName notes the first name for the box at the end.
 * ProcessEvents sets the pace: it lets Qt events run at most once per kEventInterval and leaves in
 * eventsJustRan_ whether it did, which the counter, speed and progress calls consult.
 * ShowCompletion ends the display and builds the one result box.
 */
#include "app/window_host.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include "app/dialogs.h"
#include "app/outcome_text.h"
#include "app/pass_window.h"
#include "engine/pass_defaults.h"
#include "engine/write_failures.h"
#include "program/app_log.h"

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
  // An index outside the list gives no value, which differs from a blank line in the list: that
  // gives an empty name.
  if (k < 0 || static_cast<size_t>(k) >= lines.size()) return std::nullopt;
  // Once the pass runs, a name is read for each write.
  if (passRunning_ && firstTargetName_.empty()) firstTargetName_ = lines[static_cast<size_t>(k)];
  return std::move(lines[static_cast<size_t>(k)]);
}

void WindowHost::LogMessage(const std::string& text) {
  // The setting is asked for with each message, so a change during a pass counts from the next
  // message on.
  log_.LogMessage(window_.ApplicationLogEnabled(), text);
}

namespace {

// How many files or folders a question names before "and N more".
constexpr size_t kNamedInQuestion = 5;

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

QString Counted(size_t n, const char* one, const char* many) {
  return QString::number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
}

// The first few lines, one per item, and how many more there are.
template <typename Item, typename Show>
QString FirstFew(const std::vector<Item>& items, Show show) {
  QString text;
  // Each item brings its own line break, so the result can follow a heading directly. Seven items
  // give five lines and "... and 2 more"; exactly five give no such line.
  for (size_t i = 0; i < items.size() && i < kNamedInQuestion; ++i) {
    text += QStringLiteral("\r\n    ") + show(items[i]);
  }
  if (items.size() > kNamedInQuestion) {
    text += QStringLiteral("\r\n    ... and %1 more").arg(items.size() - kNamedInQuestion);
  }
  return text;
}

}  // namespace

// The Part's message stays as it is; which path and why go below it.
void WindowHost::ShowSourceProblem(const std::string& text, const std::string& path,
                                   const std::string& reason) {
  const QString detail = path.empty() ? QStringLiteral("No source file was given.")
                                      : Text(path) + QStringLiteral(": ") + Text(reason);
  dialogs_.ShowProblem(Text(text), detail);
}

NamesAnswer WindowHost::AskNamesForOtherSource(const std::string& namesSource,
                                               const std::string& source, std::string_view ending) {
  const QString madeFor =
      namesSource.empty()
          ? QStringLiteral("(no file: the names are .0.txt, .1.txt, ... in the current folder)")
          : Text(namesSource);
  Question question;
  question.text =
      QStringLiteral("The output file names were made for another source file:\r\n    ") + madeFor +
      QStringLiteral("\r\nThe source file is:\r\n    ") + Text(source);
  // The name for index 0 serves as the sample of what the generated names look like.
  question.informative = QStringLiteral("Use Names of Source writes to ") +
                         Text(DefaultTargetName(source, 0, ending)) +
                         QStringLiteral(" and so on; Keep Names writes to the names in the list.");
  question.buttons = {QStringLiteral("Use Names of Source"), QStringLiteral("Keep Names"),
                      QStringLiteral("Cancel")};
  question.defaultButton = 0;
  question.escapeButton = 2;
  // The answer is a position in the button list, so the cases must follow the order of the
  // buttons. Whatever is neither 0 nor 1, Escape's 2 included, cancels.
  switch (dialogs_.Ask(question)) {
    case 0:
      return NamesAnswer::UseSourceNames;
    case 1:
      return NamesAnswer::KeepNames;
    default:
      return NamesAnswer::Cancel;
  }
}

void WindowHost::UseGeneratedNames(const std::string& source, std::string_view ending) {
  window_.UseGeneratedNames(source, ending);
}

bool WindowHost::AskRunWithUnwritableFolders(const std::vector<UnwritableFolder>& folders) {
  Question question;
  question.text = QStringLiteral("Output files cannot be written into ") +
                  Counted(folders.size(), "folder", "folders") + u':' +
                  FirstFew(folders, [](const UnwritableFolder& folder) {
                    return Text(folder.folder) + QStringLiteral(": ") + Text(folder.reason);
                  });
  question.informative = QStringLiteral("The lines sent there would be lost. Run the pass anyway?");
  question.buttons = {QStringLiteral("Run Anyway"), QStringLiteral("Cancel")};
  // Both Enter and Escape lead to Cancel, so the pass runs with lines to lose only if the first
  // button is chosen.
  question.defaultButton = 1;
  question.escapeButton = 1;
  return dialogs_.Ask(question) == 0;
}

ExistingOutputsAnswer WindowHost::AskExistingOutputs(const std::vector<std::string>& files) {
  Question question;
  question.text = Counted(files.size(), "output file", "output files") +
                  QStringLiteral(" of this command already ") +
                  QString::fromLatin1(files.size() == 1 ? "exists and is" : "exist and are") +
                  QStringLiteral(" not empty:") +
                  FirstFew(files, [](const std::string& file) { return Text(file); });
  question.informative = QStringLiteral(
      "Append adds the new lines after what the files hold. Replace first deletes the output "
      "files of this command, so that they hold only the lines of this pass.");
  question.buttons = {QStringLiteral("Append"), QStringLiteral("Replace"),
                      QStringLiteral("Cancel")};
  question.defaultButton = 0;
  question.escapeButton = 2;
  // Only the choice is returned; no file is deleted here. The cases depend on the button order
  // above, and any other answer cancels.
  switch (dialogs_.Ask(question)) {
    case 0:
      return ExistingOutputsAnswer::Append;
    case 1:
      return ExistingOutputsAnswer::Replace;
    default:
      return ExistingOutputsAnswer::Cancel;
  }
}

// Lines that could not be written are summed up below the completion text,
// with a warning icon, so that a pass that lost lines never reads as plain
// success; the file list goes to the details. The box offers the folder of
// the first target written, or of the report, where a user looks for them.
void WindowHost::ShowCompletion(const std::string& text, const WriteFailures& failures) {
  // This comes before the early return, so the window stops showing a running pass even when no
  // box follows.
  window_.ShowPassEnded();
  // While closing, a box appears only if something failed and unattended_ is not set; otherwise it
  // would hold up the closing for nothing or wait for an answer.
  if (closing_ && (failures.empty() || unattended_)) return;
  Outcome outcome;
  std::string message = text;
  if (!failures.empty()) message += "\r\n\r\n" + FailureSummary(failures);
  outcome.text = Text(message);
  outcome.details = Text(FailureDetails(failures));
  outcome.warning = !failures.empty();
  // A report takes precedence over the first target. With neither, the folder stays unset; a
  // relative name is resolved against the current folder.
  const std::string& shown = reportFile_.empty() ? firstTargetName_ : reportFile_;
  if (!shown.empty()) outcome.folder = QFileInfo(Text(shown)).absolutePath();
  if (!reportFile_.empty()) {
    outcome.informative = QStringLiteral("The report was appended to ") + Text(reportFile_);
  }
  dialogs_.ShowOutcome(outcome);
}

void WindowHost::ShowStopped(int64_t lines, const WriteFailures& failures) {
  // Going through ShowCompletion gives a stopped pass the same failure summary, and the same
  // silence while closing, as a finished one.
  ShowCompletion("Job stopped\r\n" + std::to_string(lines) + " records processed", failures);
}

// A pass disables the inputs once it has started: a stop asked for before
// then belongs to an earlier pass.
void WindowHost::SetInputsEnabled(bool enabled) {
  if (!enabled) {
    // While closing, the request is kept, so a pass that starts then still finds it.
    if (!closing_) stopPassRequested_ = false;
    // Both are cleared at the start and not when the inputs are enabled again, so ShowCompletion
    // can use them on either side of that call.
    firstTargetName_.clear();
    reportFile_.clear();
  }
  passRunning_ = !enabled;
  window_.SetInputsEnabled(enabled);
}

void WindowHost::ShowCounter(int64_t lines, bool final) {
  // The flag is the one the last ProcessEvents left. The final count is shown regardless, together
  // with a speed still waiting, as no later turn may come to show them.
  if (!eventsJustRan_ && !final) return;
  window_.ShowLineCount(lines);
  if (final) ApplySpeed();
}

void WindowHost::ShowSpeed(int64_t linesPerSecond) {
  // Only the latest speed is held: if 1000 and then 1200 arrive between two event turns, 1200
  // alone is shown.
  pendingSpeed_ = linesPerSecond;
  if (eventsJustRan_) ApplySpeed();
}

// Worked out only when it can be painted, like the counter.
void WindowHost::ShowProgress(const PassProgress& progress) {
  // Progress that comes between event turns is dropped, not held back as a speed is.
  if (!eventsJustRan_) return;
  const ProgressEstimate estimate = EstimateProgress(progress, std::chrono::system_clock::now());
  window_.ShowProgress(estimate.percent, estimate.secondsLeft);
}

bool WindowHost::ProcessEvents() {
  const auto now = std::chrono::steady_clock::now();
  // The first call runs the events at once, since there is no earlier time to measure from. The
  // steady clock keeps the interval right when the system time is changed.
  eventsJustRan_ = !lastEvents_ || now - *lastEvents_ >= kEventInterval;
  if (!eventsJustRan_) return false;
  // A waiting speed goes to the window before the events run, so that this turn can paint it.
  ApplySpeed();
  // The window's own handlers run inside this call, in the middle of the pass, and may change this
  // object's state.
  QCoreApplication::processEvents();
  // The time is read again because the events may have taken long: with an interval of 100 ms and
  // 300 ms spent in events, the next turn is due 100 ms after they end, not at once.
  lastEvents_ = std::chrono::steady_clock::now();
  return true;
}

void WindowHost::ApplySpeed() {
  // Without a new speed since the last call there is nothing to do, so calling this again is
  // harmless.
  if (!pendingSpeed_) return;
  window_.ShowSpeed(*pendingSpeed_);
  pendingSpeed_.reset();
}

}  // namespace quillon
