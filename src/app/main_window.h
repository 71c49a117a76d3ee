#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/pass_window.h"
#include "app/stopped_pass.h"
#include "app/window_state.h"
#include "engine/command_table.h"
#include "engine/pass_defaults.h"
#include "engine/run_driver.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class AboutBox;

namespace quillon {
class AppLog;
class Dialogs;
class WindowHost;
}  // namespace quillon

// The main window: the source, the settings, the masks and target names, the
// counters, and the menu that starts the passes. Handlers are thin and leave
// the work to the engine, the window host and the state store.
//
// Every control and menu item keeps its designer name as its objectName
// ("Edit1", "Memo1", "MenuItem4", ...): the state file's keys and the tests
// know them by that name. main_window_layout.cpp gives each control its name.
class MainWindow : public QMainWindow, public quillon::PassWindow {
  Q_OBJECT

 public:
  // What the window takes from its surroundings; tests supply their own.
  struct Environment {
    std::string iniPath;
    std::string logPath;
    quillon::Dialogs* dialogs = nullptr;  // not owned; nullptr selects the real dialogs
    std::function<void(int)> endProcess;  // ends the process at once; empty selects _Exit
  };

  explicit MainWindow(Environment environment);
  ~MainWindow() override;

  // The state every pass shares (the random generator, the prepare rule, the
  // hash length, whether a pass runs).
  const quillon::ProgramState& programState() const { return program_; }
  // Half the length of the last salted-hash answer that was a valid number.
  int32_t saltedHashHalfLength() const { return saltedHashHalfLength_; }
  // Opens a file as the source as choosing it with "..." does (quillon FILE).
  void OpenSource(const QString& path);
  // SIGTERM or SIGHUP: a running pass stops as with Stop (Esc), every line
  // read written; then the window closes, its state saved, without a question.
  void QuitRequested();

  // What a pass reads from the window and shows in it.
  std::string SourcePath() const override;
  std::string MaskText() const override;
  std::string BufferSizeText() const override;
  std::string PrepareSetting() const override;
  int32_t BufferSize() const override;
  int32_t FeedbackInterval() const override;
  bool UseSubstring() const override;
  bool UnicodeMode() const override;
  bool ApplicationLogEnabled() const override;
  std::vector<std::string> TargetNames() const override;
  void UseGeneratedNames(const std::string& source, std::string_view ending) override;
  void SetInputsEnabled(bool enabled) override;
  void ShowLineCount(int64_t lines) override;
  void ShowSpeed(int64_t linesPerSecond) override;
  void ShowProgress(std::optional<int> percent, std::optional<int64_t> secondsLeft) override;
  void ShowPassEnded() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // What the file-open dialog remembers from one use to the next.
  struct SourceDialogMemory {
    QString title;
    QString initialDir;  // the folder of the last file it held
    QString fileName;    // the last confirmed file, offered again after a cancel
  };

  void CreateControls();         // main_window_layout.cpp
  void CreateMenu();             // main_window_layout.cpp
  void CreateProgressDisplay();  // main_window_layout.cpp
  void AddCommandRows(QMenu& menu, quillon::PassKind kind);

  void ChooseSourceClicked();
  // What "..." does once a file is chosen: the source path and the names.
  void UseChosenSource(const std::optional<QString>& chosen);
  void StopPass();
  // Stops the running pass and closes the window once it has ended.
  void StopPassAndClose(bool unattended);
  void ShowPassRunning(bool running);
  void ToggleAboutBox();
  void RunPassCommand(const quillon::Command& command);
  // Resume: continues the stopped split pass, or says why it cannot.
  void ResumeStoppedPass();
  // Runs one pass and keeps what Resume needs when the user stops it.
  // `resuming`: the pass continues stoppedPass_.
  void RunAndRemember(const quillon::Command& command, const quillon::PassParameters& parameters,
                      bool resuming);
  quillon::PassInputs CurrentPassInputs() const;
  void ExitNow();

  void FillTargetNames(const QString& sourceName,
                       std::string_view ending = quillon::kPlainNameEnding);
  void UpdateMaskCount();
  void TakeFocus();
  void FitIntoScreen();
  // Runs an action; an error escaping it is shown in a message box and the
  // window goes on working.
  void ReportingErrors(const std::function<void()>& action);

  quillon::WindowState CurrentWindowState() const;
  void ApplyWindowState(const quillon::WindowState& state);
  void RestoreWindowState();
  void SaveWindowState();

  // Controls; their designer names stand beside them.
  QLineEdit* sourcePathEdit_ = nullptr;        // Edit1
  QPushButton* chooseSourceButton_ = nullptr;  // Button1
  QSpinBox* bufferSizeEdit_ = nullptr;         // Edit2
  QLineEdit* prepareSettingEdit_ = nullptr;    // Edit3
  QSpinBox* feedbackIntervalEdit_ = nullptr;   // SpinEdit1
  QLabel* maskCountLabel_ = nullptr;           // Label2
  QPlainTextEdit* maskListMemo_ = nullptr;     // Memo1
  QPlainTextEdit* targetNamesMemo_ = nullptr;  // MemoFileNames
  QLabel* lineCountLabel_ = nullptr;           // LabelCurrentLine
  QLabel* speedLabel_ = nullptr;               // Label7
  QAction* aboutAction_ = nullptr;             // MenuItem6
  QAction* unicodeModeAction_ = nullptr;       // MenuItem19
  QAction* useSubstringAction_ = nullptr;      // MenuItem16
  QAction* applicationLogAction_ = nullptr;    // MenuItem23
  QAction* stopAction_ = nullptr;              // "Stop", Esc: enabled during a pass
  QAction* resumeAction_ = nullptr;            // "Resume": enabled after a stopped split
  QWidget* progressDisplay_ = nullptr;         // at the right of the menu bar, during a pass
  QProgressBar* progressBar_ = nullptr;
  QLabel* timeLeftLabel_ = nullptr;
  std::optional<int> shownPercent_;  // in the title and the bar
  AboutBox* aboutBox_ = nullptr;     // FormAbout

  SourceDialogMemory sourceDialog_;
  bool closeAfterPass_ = false;
  quillon::ProgramState program_;
  int32_t saltedHashHalfLength_ = 0;
  std::optional<quillon::StoppedPass> stoppedPass_;
  int64_t passesStarted_ = 0;  // passes that got as far as reading their source
  std::unique_ptr<quillon::Dialogs> ownDialogs_;
  quillon::Dialogs* dialogs_;
  std::function<void(int)> endProcess_;
  quillon::WindowStateStore stateStore_;
  std::unique_ptr<quillon::AppLog> log_;
  std::unique_ptr<quillon::WindowHost> host_;
};
