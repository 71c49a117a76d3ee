#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/about_box.h"
#include "app/dialogs.h"
#include "app/memo_text.h"
#include "app/utf8_text.h"
#include "app/window_host.h"
#include "engine/pass_defaults.h"
#include "engine/pass_progress.h"
#include "engine/process_writes.h"
#include "engine/run_command.h"
#include "lineops/line_hash.h"
#include "program/app_log.h"

using quillon::Command;
using quillon::SplitMethod;

namespace {

// The exit command ends the process at once. _Exit skips static destructors,
// which would otherwise run while the application object is still alive; the
// state file and the log are closed after every write, so nothing is lost.
// Blocks that a running pass has already handed to its writer are finished
// first, so no target file is left with half a block.
void EndProcessNow(int code) {
  quillon::FinishAllWrites();
  std::fflush(nullptr);
  std::_Exit(code);
}

// The one place where the window hands a command to the engine.
quillon::PassOutcome RunPass(quillon::PassHost& host, quillon::ProgramState& state,
                             const Command& command, const quillon::PassParameters& parameters) {
  return quillon::RunCommand(host, state, command, parameters);
}

}  // namespace

MainWindow::MainWindow(Environment environment)
    : dialogs_(environment.dialogs),
      endProcess_(environment.endProcess ? std::move(environment.endProcess) : EndProcessNow),
      stateStore_(std::move(environment.iniPath)),
      log_(std::make_unique<quillon::AppLog>(std::move(environment.logPath))) {
  if (dialogs_ == nullptr) {
    ownDialogs_ = std::make_unique<quillon::QtDialogs>(this);
    dialogs_ = ownDialogs_.get();
  }
  host_ = std::make_unique<quillon::WindowHost>(*this, *dialogs_, *log_);

  CreateControls();
  CreateMenu();
  CreateProgressDisplay();
  // The mask counter stays blank until the masks are first edited; a key
  // press refreshes it too, before the key takes effect.
  connect(maskListMemo_, &QPlainTextEdit::textChanged, this, &MainWindow::UpdateMaskCount);
  maskListMemo_->installEventFilter(this);
  setAcceptDrops(true);
  for (QWidget* editor :
       {static_cast<QWidget*>(sourcePathEdit_), static_cast<QWidget*>(prepareSettingEdit_),
        maskListMemo_->viewport(), targetNamesMemo_->viewport()}) {
    editor->installEventFilter(this);
  }
  connect(chooseSourceButton_, &QPushButton::clicked, this, &MainWindow::ChooseSourceClicked);

  ReportingErrors([this] { RestoreWindowState(); });

  aboutBox_ = new AboutBox(this);
  // The box does not block the main window: every command and toggle works
  // by its key while the box has the focus too (F1 hides it again).
  for (QAction* action : findChild<QMenu*>(QStringLiteral("MenuItem1"))->actions()) {
    if (!action->isSeparator()) aboutBox_->addAction(action);
  }
}

// A window torn down without being closed first still keeps its state; after
// a close or the exit command the store has saved already and does nothing.
MainWindow::~MainWindow() {
  SaveWindowState();
}

// The window takes the input focus; inside it the focus stays where it was or,
// at the first showing, goes to the first control of the tab order.
void MainWindow::TakeFocus() {
  activateWindow();
  if (focusWidget() == nullptr) focusNextChild();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FitIntoScreen();
  TakeFocus();
  // Once shown the window manager's frame is known; it must fit too.
  QTimer::singleShot(0, this, &MainWindow::FitIntoScreen);
}

// The window opens inside the screen at any scale factor: a window that would
// stand out of it is made smaller (not below its minimum) and moved inside.
void MainWindow::FitIntoScreen() {
  const QScreen* shownOn = screen();
  if (shownOn == nullptr) return;
  const QRect available = shownOn->availableGeometry();
  QRect frame = frameGeometry();
  if (available.contains(frame)) return;
  const QSize decoration = frame.size() - size();
  resize(size().boundedTo(available.size() - decoration).expandedTo(minimumSize()));
  frame = frameGeometry();
  const int left =
      std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width()));
  const int top =
      std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()));
  move(left, top);
}

// Closing ends the program with exit code 0 once control is back in the main
// loop. During a pass it asks first: the default stops the pass as Stop (Esc)
// does, every line read written, and closes once the pass has ended; the
// other answer keeps the pass running.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (program_.passRunning) {
    event->ignore();
    if (closeAfterPass_) return;
    quillon::Question question;
    question.text = QStringLiteral("A pass is running. Stop it and close Quillon?");
    question.informative =
        QStringLiteral("Stopping writes every line read so far to its file, as Stop (Esc) does.");
    question.buttons = {QStringLiteral("Stop and Close"), QStringLiteral("Keep Running")};
    question.defaultButton = 0;
    question.escapeButton = 1;
    if (dialogs_->Ask(question) == 0 && program_.passRunning) StopPassAndClose(false);
    return;
  }
  SaveWindowState();
  event->accept();
}

void MainWindow::StopPassAndClose(bool unattended) {
  closeAfterPass_ = true;
  host_->RequestStopAndClose(unattended);
}

void MainWindow::QuitRequested() {
  closeAfterPass_ = true;
  if (program_.passRunning) host_->RequestStopAndClose(true);
  // A dialog or a question would wait for an answer: each gets its Esc
  // answer (Cancel, or OK), so nothing new starts.
  while (QWidget* modal = QApplication::activeModalWidget()) {
    modal->close();
    if (QApplication::activeModalWidget() == modal) break;
  }
  if (!program_.passRunning) close();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == maskListMemo_ && event->type() == QEvent::KeyPress) UpdateMaskCount();
  // Files dropped on an editor are meant for the window, not as text.
  const QEvent::Type type = event->type();
  if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
    auto* drag = static_cast<QDropEvent*>(event);
    if (drag->mimeData()->hasUrls()) {
      if (type == QEvent::Drop) {
        dropEvent(drag);
      } else {
        drag->acceptProposedAction();
      }
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// The title and the progress show the end of a pass before its error does.
void MainWindow::ReportingErrors(const std::function<void()>& action) {
  try {
    action();
  } catch (const quillon::PassStopped&) {
    // The window is closing; the program ends as soon as the handler returns.
  } catch (const std::exception& error) {
    ShowPassEnded();
    if (!closeAfterPass_) dialogs_->ShowError(QString::fromUtf8(error.what()));
  }
}

// One pass at a time: the menu stays enabled during a pass, so a second pass
// command given from inside the first one's feedback step does nothing. The
// salted hash asks for its length first; Cancel keeps the offered "8".
void MainWindow::RunPassCommand(const Command& command) {
  if (program_.passRunning || closeAfterPass_) return;
  std::optional<QString> hashLength;
  if (command.method == SplitMethod::SaltedHash) {
    const QString kDefault = quillon::FromUtf8(quillon::kDefaultHashLength);
    hashLength = dialogs_
                     ->InputQuery(QStringLiteral("Quillon Hashing Algorithm"),
                                  QStringLiteral("Desired length of final hash (64 max)"), kDefault)
                     .value_or(kDefault);
    if (closeAfterPass_) return;  // the program is ending
  }
  try {
    if (hashLength) {
      saltedHashHalfLength_ = quillon::HashHalfLengthFromAnswer(hashLength->toStdString());
    }
  } catch (const std::exception& error) {
    ShowPassEnded();
    dialogs_->ShowError(QString::fromUtf8(error.what()));
    return;
  }
  RunAndRemember(command, {.hashHalfLength = saltedHashHalfLength_}, false);
}

void MainWindow::RunAndRemember(const Command& command, const quillon::PassParameters& parameters,
                                bool resuming) {
  // The progress is shown once the pass has its answers and starts reading
  // (SetInputsEnabled), and hidden however it ends.
  struct RunningDisplay {
    MainWindow& window;
    explicit RunningDisplay(MainWindow& w) : window(w) {}
    ~RunningDisplay() { window.ShowPassRunning(false); }
    RunningDisplay(const RunningDisplay&) = delete;
    RunningDisplay& operator=(const RunningDisplay&) = delete;
  };
  const int64_t passesBefore = passesStarted_;
  const quillon::MersenneTwister generatorBefore = program_.random;
  std::optional<quillon::PassOutcome> outcome;
  {
    const RunningDisplay running(*this);
    ReportingErrors([&] { outcome = RunPass(*host_, program_, command, parameters); });
  }
  const bool started = passesStarted_ != passesBefore;
  if (outcome && outcome->stopped && command.kind == quillon::PassKind::Split) {
    // A stopped resume keeps the generator its chain started from.
    const quillon::MersenneTwister chainStart =
        resuming ? stoppedPass_->generatorAtStart : generatorBefore;
    quillon::PassParameters kept = parameters;
    kept.resumeAfter = outcome->lines;
    const quillon::PassInputs inputs = CurrentPassInputs();
    stoppedPass_ = quillon::StoppedPass{
        &command, kept, inputs, quillon::StampOfFile(inputs.source), chainStart, passesStarted_};
  } else if (resuming && started) {
    stoppedPass_.reset();  // done, or failed: there is nothing left to continue
  } else if (resuming) {
    program_.random = generatorBefore;  // cancelled before it read: as it was
  }
  resumeAction_->setEnabled(stoppedPass_.has_value());
  if (closeAfterPass_) close();
}

// The stopped pass goes on with the inputs it had; the window's fields must
// still hold them, so that what the user sees is what runs.
void MainWindow::ResumeStoppedPass() {
  if (program_.passRunning || closeAfterPass_ || !stoppedPass_) return;
  const std::string refusal =
      quillon::ResumeRefusal(*stoppedPass_, CurrentPassInputs(), passesStarted_);
  if (!refusal.empty()) {
    dialogs_->ShowMessage(QString::fromStdString(refusal));
    return;
  }
  program_.random = stoppedPass_->generatorAtStart;
  // Copies: the pass replaces what is kept when it stops again.
  const Command& command = *stoppedPass_->command;
  const quillon::PassParameters parameters = stoppedPass_->parameters;
  RunAndRemember(command, parameters, true);
}

quillon::PassInputs MainWindow::CurrentPassInputs() const {
  return {SourcePath(), MaskText(), TargetNames(), UseSubstring(), UnicodeMode(), PrepareSetting()};
}

// The dialog opens in the folder of the source path shown, when there is one.
void MainWindow::ChooseSourceClicked() {
  const QString shown = sourcePathEdit_->text();
  if (!shown.isEmpty()) {
    const QFileInfo folder(QFileInfo(shown).absolutePath());
    if (folder.isDir()) sourceDialog_.initialDir = folder.absoluteFilePath();
  }
  UseChosenSource(
      dialogs_->OpenFile(sourceDialog_.title, sourceDialog_.initialDir, sourceDialog_.fileName));
}

// A cancelled dialog changes nothing: neither the source path nor the names
// the user may have typed.
void MainWindow::UseChosenSource(const std::optional<QString>& chosen) {
  if (!chosen) return;
  sourcePathEdit_->setText(*chosen);
  sourceDialog_.fileName = *chosen;
  sourceDialog_.initialDir = QFileInfo(*chosen).absolutePath();
  targetNamesMemo_->clear();
  FillTargetNames(*chosen);
}

void MainWindow::OpenSource(const QString& path) {
  sourcePathEdit_->setText(path);
  sourceDialog_.fileName = path;
  sourceDialog_.initialDir = QFileInfo(path).absolutePath();
  targetNamesMemo_->clear();
  FillTargetNames(path);
}

// One file dropped outside a pass is taken as if chosen with "...".
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  event->acceptProposedAction();
  if (program_.passRunning) {
    dialogs_->ShowMessage(
        QStringLiteral("A pass is running: stop it (Esc) before choosing "
                       "another source file."));
    return;
  }
  const QString path = urls.size() == 1 ? urls[0].toLocalFile() : QString();
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    dialogs_->ShowMessage(QStringLiteral("Drop one file to use it as the source file."));
    return;
  }
  UseChosenSource(QFileInfo(path).absoluteFilePath());
}

void MainWindow::StopPass() {
  if (program_.passRunning) host_->RequestPassStop();
}

void MainWindow::ShowPassEnded() {
  ShowPassRunning(false);
}

// During a pass: Stop enabled, the progress shown beside the menu and in the
// title; afterwards all back as before.
void MainWindow::ShowPassRunning(bool running) {
  stopAction_->setEnabled(running);
  progressDisplay_->setVisible(running);
  progressBar_->setValue(0);
  timeLeftLabel_->clear();
  shownPercent_.reset();
  setWindowTitle(QStringLiteral("Quillon"));
}

void MainWindow::ShowProgress(std::optional<int> percent, std::optional<int64_t> secondsLeft) {
  if (percent != shownPercent_) {
    shownPercent_ = percent;
    progressBar_->setRange(0, percent ? 100 : 0);  // no size: a busy bar
    if (percent) progressBar_->setValue(*percent);
    setWindowTitle(percent ? QStringLiteral("%1% - Quillon").arg(*percent)
                           : QStringLiteral("Quillon"));
  }
  const QString left =
      secondsLeft ? QString::fromStdString(quillon::TimeLeftText(*secondsLeft)) + " left" : "";
  if (timeLeftLabel_->text() != left) timeLeftLabel_->setText(left);
}

void MainWindow::FillTargetNames(const QString& sourceName, std::string_view ending) {
  const std::string source = sourceName.toStdString();
  QString names;
  for (int k = 0; k <= quillon::kLastTarget; ++k) {
    if (k > 0) names += u'\n';
    names += QString::fromStdString(quillon::DefaultTargetName(source, k, ending));
  }
  targetNamesMemo_->appendPlainText(names);
  // Widened, the list shows its first names, not its last.
  targetNamesMemo_->moveCursor(QTextCursor::Start);
}

void MainWindow::UseGeneratedNames(const std::string& source, std::string_view ending) {
  targetNamesMemo_->clear();
  FillTargetNames(QString::fromStdString(source), ending);
}

void MainWindow::UpdateMaskCount() {
  const size_t count = quillon::MemoLines(*maskListMemo_).size();
  maskCountLabel_->setText(
      QStringLiteral("total %1 of maximum %2").arg(count).arg(quillon::kMaskListMaximum));
  QPalette palette = maskCountLabel_->palette();
  // Below the maximum the theme's own text colour, which is light on a dark theme.
  const QColor normal = QApplication::palette(maskCountLabel_).color(QPalette::WindowText);
  palette.setColor(QPalette::WindowText, count >= static_cast<size_t>(quillon::kMaskListMaximum)
                                             ? QColor(Qt::red)
                                             : normal);
  maskCountLabel_->setPalette(palette);
}

void MainWindow::ToggleAboutBox() {
  if (aboutBox_->isVisible()) {
    aboutBox_->hide();
  } else {
    aboutBox_->show();
    aboutBox_->raise();
    aboutBox_->activateWindow();
  }
}

void MainWindow::ExitNow() {
  SaveWindowState();
  endProcess_(1);
}

std::string MainWindow::SourcePath() const {
  return sourcePathEdit_->text().toStdString();
}

std::string MainWindow::MaskText() const {
  return quillon::MemoText(*maskListMemo_);
}

std::string MainWindow::BufferSizeText() const {
  return bufferSizeEdit_->text().toStdString();
}

std::string MainWindow::PrepareSetting() const {
  return prepareSettingEdit_->text().toStdString();
}

int32_t MainWindow::BufferSize() const {
  return bufferSizeEdit_->value();
}

int32_t MainWindow::FeedbackInterval() const {
  return feedbackIntervalEdit_->value();
}

// The toggles' check marks flip on their own (checkable actions); a pass reads
// them at its feedback points.
bool MainWindow::UseSubstring() const {
  return useSubstringAction_->isChecked();
}

bool MainWindow::UnicodeMode() const {
  return unicodeModeAction_->isChecked();
}

// The log reads the check mark at every line it writes.
bool MainWindow::ApplicationLogEnabled() const {
  return applicationLogAction_->isChecked();
}

std::vector<std::string> MainWindow::TargetNames() const {
  return quillon::MemoLines(*targetNamesMemo_);
}

void MainWindow::SetInputsEnabled(bool enabled) {
  if (!enabled) {
    ShowPassRunning(true);
    ++passesStarted_;
  }
  sourcePathEdit_->setEnabled(enabled);
  chooseSourceButton_->setEnabled(enabled);
  maskListMemo_->setEnabled(enabled);
}

void MainWindow::ShowLineCount(int64_t lines) {
  lineCountLabel_->setText(QString::number(lines));
}

// An unchanged speed is not set again, so the label is not repainted.
void MainWindow::ShowSpeed(int64_t linesPerSecond) {
  const QString text = QString::number(linesPerSecond);
  if (speedLabel_->text() != text) speedLabel_->setText(text);
}

quillon::WindowState MainWindow::CurrentWindowState() const {
  quillon::WindowState state;
  state.edit1Text = sourcePathEdit_->text().toStdString();
  state.edit3Text = prepareSettingEdit_->text().toStdString();
  state.height = height();
  state.memo1Lines = quillon::MemoLines(*maskListMemo_);
  state.memoFileNamesLines = quillon::MemoLines(*targetNamesMemo_);
  state.menuItem16Checked = useSubstringAction_->isChecked();
  state.menuItem19Checked = unicodeModeAction_->isChecked();
  state.spinEdit1Value = feedbackIntervalEdit_->value();
  state.width = width();
  return state;
}

// The feedback interval's spin box keeps a restored value inside its range by
// itself.
void MainWindow::ApplyWindowState(const quillon::WindowState& state) {
  const quillon::WindowState current = CurrentWindowState();
  sourcePathEdit_->setText(QString::fromStdString(state.edit1Text));
  prepareSettingEdit_->setText(QString::fromStdString(state.edit3Text));
  if (state.memo1Lines != current.memo1Lines) {
    quillon::SetMemoLines(*maskListMemo_, state.memo1Lines);
  }
  if (state.memoFileNamesLines != current.memoFileNamesLines) {
    quillon::SetMemoLines(*targetNamesMemo_, state.memoFileNamesLines);
  }
  useSubstringAction_->setChecked(state.menuItem16Checked);
  unicodeModeAction_->setChecked(state.menuItem19Checked);
  feedbackIntervalEdit_->setValue(state.spinEdit1Value);
  resize(state.width, state.height);
}

void MainWindow::RestoreWindowState() {
  ApplyWindowState(stateStore_.Restore(CurrentWindowState()));
}

void MainWindow::SaveWindowState() {
  stateStore_.Save(CurrentWindowState());
}
