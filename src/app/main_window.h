#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "app/window_state.h"
#include "engine/run_driver.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class TFormAbout;

namespace quillon {
class AppLog;
class Dialogs;
class WindowHost;
}  // namespace quillon

// What the file-open dialog remembers from one use to the next.
struct TOpenDialog {
  QString title;
  QString initialDir;  // the folder of the last file it held
  QString fileName;    // the last confirmed file, offered again after a cancel
};

// The main window. Its controls keep their designer names; handlers are thin
// and leave the work to the engine, the window host and the state store.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // What the window takes from its surroundings; tests supply their own.
  struct Environment {
    std::string iniPath;
    std::string logPath;
    quillon::Dialogs* dialogs = nullptr;  // not owned; nullptr selects the real dialogs
    std::function<void(int)> endProcess;  // ends the process at once; empty selects _Exit
  };

  explicit TForm1(Environment environment);
  ~TForm1() override;

  // Controls (created in unit1_design.cpp).
  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button1;
  QLabel* Label4;
  QSpinBox* Edit2;
  QLabel* Label9;
  QLineEdit* Edit3;
  QLabel* Label8;
  QSpinBox* SpinEdit1;
  QLabel* Label5;
  QLabel* Label2;
  QFrame* Panel1;
  QPlainTextEdit* Memo1;
  QSplitter* Splitter1;
  QPlainTextEdit* MemoFileNames;
  QLabel* Label3;
  QLabel* LabelCurrentLine;
  QLabel* Label6;
  QLabel* Label7;

  // The menu "Menu" and its items, top to bottom.
  QMenu* MenuItem1;
  QAction* MenuItem6;
  QAction* MenuItem13;
  QAction* MenuItem4;
  QAction* MenuItem8;
  QAction* MenuItem9;
  QAction* MenuItem5;
  QAction* MenuItem18;
  QAction* MenuItem20;
  QAction* MenuItem21;
  QAction* MenuItem15;
  QAction* MenuItem10;
  QAction* MenuItem11;
  QAction* MenuItem12;
  QAction* MenuItem25;
  QAction* MenuItem19;
  QAction* MenuItem16;
  QAction* MenuItem23;
  QAction* MenuItem14;
  QAction* MenuItem3;

  TOpenDialog OpenDialog1;
  TFormAbout* FormAbout = nullptr;

  int MaxMasks = 0;
  bool UseSubstring = false;  // mirrors MenuItem16
  bool UnicodeMode = false;   // mirrors MenuItem19
  quillon::ProgramState Program;

  void GenerateFileNames(const QString& sourceName);
  void UpdateMaskCount();
  void SetInputsEnabled(bool enabled);
  void RestoreWindowState();
  void SaveWindowState();

  // Handlers.
  void FormCreate();
  void FormShow();
  void Button1Click();
  void Memo1Change();
  void Memo1KeyDown();
  void MenuItem6Click();
  void MenuItem4Click();
  void MenuItem8Click();
  void MenuItem9Click();
  void MenuItem5Click();
  void MenuItem18Click();
  void MenuItem20Click();
  void MenuItem21Click();
  void MenuItem10Click();
  void MenuItem11Click();
  void MenuItem12Click();
  void MenuItem19Click();
  void MenuItem16Click();
  void MenuItem23Click();
  void MenuItem3Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();  // the design: unit1_design.cpp
  void CreateMenu();
  quillon::WindowState CurrentWindowState() const;
  void ApplyWindowState(const quillon::WindowState& state);
  // Runs a command; an error escaping it is shown in a message box and the
  // window goes on working.
  void RunCommand(const std::function<void()>& command);
  void RunPass(quillon::SplitMethod method);
  void RunStatistics(quillon::SplitMethod method);

  std::unique_ptr<quillon::Dialogs> ownDialogs_;
  quillon::Dialogs* dialogs_;
  std::function<void(int)> endProcess_;
  quillon::WindowStateStore IniPropStorage1;
  std::unique_ptr<quillon::AppLog> log_;
  std::unique_ptr<quillon::WindowHost> host_;
};
