#include "app/unit1.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cstdio>
#include <cstdlib>

#include "app/dialogs.h"
#include "app/memo_text.h"
#include "app/unit_about.h"
#include "app/window_host.h"
#include "engine/block_writer.h"
#include "lineops/line_hash.h"
#include "report/app_log.h"
#include "report/statistics_run.h"

using quillon::SplitMethod;

namespace {

// The exit command ends the process at once. _Exit skips static destructors,
// which would otherwise run while the application object is still alive; the
// state file and the log are closed after every write, so nothing is lost.
// Blocks that a running pass has already handed to its writer are finished
// first, so no target file is left with half a block.
void EndProcessNow(int code) {
  quillon::BlockWriter::FinishAll();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

TForm1::TForm1(Environment environment)
    : dialogs_(environment.dialogs),
      endProcess_(environment.endProcess ? std::move(environment.endProcess) : EndProcessNow),
      IniPropStorage1(std::move(environment.iniPath)),
      log_(std::make_unique<quillon::AppLog>(std::move(environment.logPath))) {
  if (dialogs_ == nullptr) {
    ownDialogs_ = std::make_unique<quillon::QtDialogs>(this);
    dialogs_ = ownDialogs_.get();
  }
  host_ = std::make_unique<quillon::WindowHost>(*this, *dialogs_, *log_);

  CreateControls();
  CreateMenu();
  FormCreate();
  // Label2 stays blank until the masks are first edited.
  connect(Memo1, &QPlainTextEdit::textChanged, this, &TForm1::Memo1Change);
  Memo1->installEventFilter(this);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

  RunCommand([this] { RestoreWindowState(); });
  UseSubstring = MenuItem16->isChecked();
  UnicodeMode = MenuItem19->isChecked();

  FormAbout = new TFormAbout(this);
  FormAbout->addAction(MenuItem6);  // F1 hides the box while it has the focus too
}

// A window torn down without being closed first still keeps its state; after
// a close or the exit command the store has saved already and does nothing.
TForm1::~TForm1() {
  SaveWindowState();
}

void TForm1::FormCreate() {
  MaxMasks = quillon::kMaxMasks;
}

// The window takes the input focus; inside it the focus stays where it was or,
// at the first showing, goes to the first control of the tab order.
void TForm1::FormShow() {
  activateWindow();
  if (focusWidget() == nullptr) focusNextChild();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShow();
}

// Closing ends the program with exit code 0 once control is back in the main
// loop. A pass that is still running is told to stop at its next feedback
// point, so the buffers it holds are not written.
void TForm1::closeEvent(QCloseEvent* event) {
  SaveWindowState();
  if (Program.passRunning) host_->RequestStop();
  event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo1 && event->type() == QEvent::KeyPress) Memo1KeyDown();
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const quillon::PassStopped&) {
    // The window is closing; the program ends as soon as the handler returns.
  } catch (const std::exception& error) {
    dialogs_->ShowError(QString::fromUtf8(error.what()));
  }
}

// One pass at a time: the menu stays enabled during a pass, so a second pass
// command given from inside the first one's feedback step does nothing.
void TForm1::RunPass(SplitMethod method) {
  if (Program.passRunning) return;
  RunCommand([this, method] { quillon::RunDriver(*host_, Program, method); });
}

void TForm1::RunStatistics(SplitMethod method) {
  if (Program.passRunning) return;
  RunCommand([this, method] { quillon::StatisticsRun(*host_, Program, method); });
}

void TForm1::SetInputsEnabled(bool enabled) {
  Edit1->setEnabled(enabled);
  Button1->setEnabled(enabled);
  Memo1->setEnabled(enabled);
}

void TForm1::Button1Click() {
  const std::optional<QString> chosen =
      dialogs_->OpenFile(OpenDialog1.title, OpenDialog1.initialDir, OpenDialog1.fileName);
  if (chosen) {
    Edit1->setText(*chosen);
    OpenDialog1.fileName = *chosen;
    OpenDialog1.initialDir = QFileInfo(*chosen).absolutePath();
  }
  MemoFileNames->clear();
  GenerateFileNames(OpenDialog1.fileName);
}

void TForm1::GenerateFileNames(const QString& sourceName) {
  QString names;
  for (int i = 0; i <= MaxMasks; ++i) {
    if (i > 0) names += u'\n';
    names += sourceName + u'.' + QString::number(i) + QStringLiteral(".txt");
  }
  MemoFileNames->appendPlainText(names);
}

void TForm1::UpdateMaskCount() {
  const size_t count = quillon::MemoLines(*Memo1).size();
  Label2->setText(QStringLiteral("total %1 of maximum %2").arg(count).arg(MaxMasks));
  QPalette palette = Label2->palette();
  palette.setColor(QPalette::WindowText,
                   count >= static_cast<size_t>(MaxMasks) ? Qt::red : Qt::black);
  Label2->setPalette(palette);
}

void TForm1::Memo1Change() {
  UpdateMaskCount();
}

void TForm1::Memo1KeyDown() {
  UpdateMaskCount();
}

void TForm1::MenuItem6Click() {
  if (FormAbout->isVisible()) {
    FormAbout->hide();
  } else {
    FormAbout->show();
    FormAbout->raise();
    FormAbout->activateWindow();
  }
}

void TForm1::MenuItem4Click() {
  RunPass(SplitMethod::MasksMany);
}
void TForm1::MenuItem8Click() {
  RunPass(SplitMethod::MasksSingle);
}
void TForm1::MenuItem9Click() {
  RunPass(SplitMethod::BlackAndWhite);
}
void TForm1::MenuItem5Click() {
  RunPass(SplitMethod::Random);
}
void TForm1::MenuItem18Click() {
  RunPass(SplitMethod::Prepare);
}
void TForm1::MenuItem20Click() {
  RunPass(SplitMethod::Md5);
}

void TForm1::MenuItem21Click() {
  if (Program.passRunning) return;
  const QString kDefault = QStringLiteral("8");
  const QString answer =
      dialogs_
          ->InputQuery(QStringLiteral("Quillon Hashing Algorithm"),
                       QStringLiteral("Desired length of final hash (64 max)"), kDefault)
          .value_or(kDefault);
  RunCommand([this, &answer] {
    Program.hashHalfLength = quillon::HashHalfLengthFromAnswer(answer.toStdString());
    quillon::RunDriver(*host_, Program, SplitMethod::SaltedHash);
  });
}

void TForm1::MenuItem10Click() {
  RunStatistics(SplitMethod::MasksMany);
}
void TForm1::MenuItem11Click() {
  RunStatistics(SplitMethod::MasksSingle);
}
void TForm1::MenuItem12Click() {
  RunStatistics(SplitMethod::BlackAndWhite);
}

// The toggles' check marks flip on their own (checkable actions); the handlers
// mirror them into the flags the matcher reads.
void TForm1::MenuItem19Click() {
  UnicodeMode = MenuItem19->isChecked();
}
void TForm1::MenuItem16Click() {
  UseSubstring = MenuItem16->isChecked();
}
void TForm1::MenuItem23Click() {}  // the log reads the check mark at every line

void TForm1::MenuItem3Click() {
  SaveWindowState();
  endProcess_(1);
}

quillon::WindowState TForm1::CurrentWindowState() const {
  quillon::WindowState state;
  state.edit1Text = Edit1->text().toStdString();
  state.edit3Text = Edit3->text().toStdString();
  state.height = height();
  state.memo1Lines = quillon::MemoLines(*Memo1);
  state.memoFileNamesLines = quillon::MemoLines(*MemoFileNames);
  state.menuItem16Checked = MenuItem16->isChecked();
  state.menuItem19Checked = MenuItem19->isChecked();
  state.spinEdit1Value = SpinEdit1->value();
  state.width = width();
  return state;
}

// SpinEdit1 keeps a restored value inside its range by itself.
void TForm1::ApplyWindowState(const quillon::WindowState& state) {
  const quillon::WindowState current = CurrentWindowState();
  Edit1->setText(QString::fromStdString(state.edit1Text));
  Edit3->setText(QString::fromStdString(state.edit3Text));
  if (state.memo1Lines != current.memo1Lines) quillon::SetMemoLines(*Memo1, state.memo1Lines);
  if (state.memoFileNamesLines != current.memoFileNamesLines) {
    quillon::SetMemoLines(*MemoFileNames, state.memoFileNamesLines);
  }
  MenuItem16->setChecked(state.menuItem16Checked);
  MenuItem19->setChecked(state.menuItem19Checked);
  SpinEdit1->setValue(state.spinEdit1Value);
  resize(state.width, state.height);
}

void TForm1::RestoreWindowState() {
  ApplyWindowState(IniPropStorage1.Restore(CurrentWindowState()));
}

void TForm1::SaveWindowState() {
  IniPropStorage1.Save(CurrentWindowState());
}
