#pragma once

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/main_window.h"

// Answers the window's dialogs and records what they were asked.
class FakeDialogs final : public quillon::Dialogs {
 public:
  struct OpenCall {
    QString title, directory, fileName;
  };
  struct InputCall {
    QString caption, prompt, text;
  };

  QStringList messages;
  QStringList errors;
  QStringList outcomeFolders;  // one per message at the end of a pass
  std::vector<quillon::Outcome> outcomes;
  QStringList problemDetails;  // the second text of a problem message
  std::vector<quillon::Question> questions;
  std::deque<int> answers;  // the buttons chosen, in order; then the default button
  std::vector<InputCall> inputCalls;
  std::vector<OpenCall> openCalls;
  std::optional<QString> inputAnswer;  // nullopt answers Cancel
  std::optional<QString> openAnswer;   // nullopt answers Cancel
  std::function<void(const QString&)> onMessage;
  std::function<void(const QString&)> onError;

  void ShowMessage(const QString& text) override {
    messages << text;
    if (onMessage) onMessage(text);
  }
  void ShowProblem(const QString& text, const QString& informative) override {
    problemDetails << informative;
    ShowMessage(text);
  }
  void ShowOutcome(const quillon::Outcome& outcome) override {
    outcomes.push_back(outcome);
    outcomeFolders << outcome.folder;
    ShowMessage(outcome.text);
  }
  int Ask(const quillon::Question& question) override {
    questions.push_back(question);
    if (answers.empty()) return question.defaultButton;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowError(const QString& text) override {
    errors << text;
    if (onError) onError(text);
  }
  std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                    const QString& text) override {
    inputCalls.push_back({caption, prompt, text});
    return inputAnswer;
  }
  std::optional<QString> OpenFile(const QString& title, const QString& directory,
                                  const QString& fileName) override {
    openCalls.push_back({title, directory, fileName});
    return openAnswer;
  }
};

// The child of `parent` with the given objectName; a missing one ends the test
// program, since every test below relies on the design's names.
template <typename T>
T* Child(const QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("no %s named %s", T::staticMetaObject.className(), name);
  return child;
}

// The main window's controls and menu items, found by their designer names
// as users, the state file and the tests meet them.
struct DesignerControls {
  explicit DesignerControls(const MainWindow& window)
      : Label1(Child<QLabel>(window, "Label1")),
        Edit1(Child<QLineEdit>(window, "Edit1")),
        Button1(Child<QPushButton>(window, "Button1")),
        Label4(Child<QLabel>(window, "Label4")),
        Edit2(Child<QSpinBox>(window, "Edit2")),
        Label9(Child<QLabel>(window, "Label9")),
        Edit3(Child<QLineEdit>(window, "Edit3")),
        Label8(Child<QLabel>(window, "Label8")),
        SpinEdit1(Child<QSpinBox>(window, "SpinEdit1")),
        Label5(Child<QLabel>(window, "Label5")),
        Label2(Child<QLabel>(window, "Label2")),
        Panel1(Child<QFrame>(window, "Panel1")),
        Memo1(Child<QPlainTextEdit>(window, "Memo1")),
        MemoFileNames(Child<QPlainTextEdit>(window, "MemoFileNames")),
        Label3(Child<QLabel>(window, "Label3")),
        LabelCurrentLine(Child<QLabel>(window, "LabelCurrentLine")),
        Label6(Child<QLabel>(window, "Label6")),
        Label7(Child<QLabel>(window, "Label7")),
        MenuItem1(Child<QMenu>(window, "MenuItem1")),
        MenuItem6(Child<QAction>(window, "MenuItem6")),
        MenuItem4(Child<QAction>(window, "MenuItem4")),
        MenuItem8(Child<QAction>(window, "MenuItem8")),
        MenuItem9(Child<QAction>(window, "MenuItem9")),
        MenuItem5(Child<QAction>(window, "MenuItem5")),
        MenuItem18(Child<QAction>(window, "MenuItem18")),
        MenuItem20(Child<QAction>(window, "MenuItem20")),
        MenuItem21(Child<QAction>(window, "MenuItem21")),
        MenuItem10(Child<QAction>(window, "MenuItem10")),
        MenuItem11(Child<QAction>(window, "MenuItem11")),
        MenuItem12(Child<QAction>(window, "MenuItem12")),
        MenuItem19(Child<QAction>(window, "MenuItem19")),
        MenuItem16(Child<QAction>(window, "MenuItem16")),
        MenuItem23(Child<QAction>(window, "MenuItem23")),
        MenuItem3(Child<QAction>(window, "MenuItem3")) {}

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
  QPlainTextEdit* MemoFileNames;
  QLabel* Label3;
  QLabel* LabelCurrentLine;
  QLabel* Label6;
  QLabel* Label7;
  QMenu* MenuItem1;
  QAction* MenuItem6;
  QAction* MenuItem4;
  QAction* MenuItem8;
  QAction* MenuItem9;
  QAction* MenuItem5;
  QAction* MenuItem18;
  QAction* MenuItem20;
  QAction* MenuItem21;
  QAction* MenuItem10;
  QAction* MenuItem11;
  QAction* MenuItem12;
  QAction* MenuItem19;
  QAction* MenuItem16;
  QAction* MenuItem23;
  QAction* MenuItem3;
};

// A main window with its state file, log and dialogs in a temporary folder.
struct WindowFixture {
  QTemporaryDir dir;
  FakeDialogs dialogs;
  std::vector<int> exitCodes;
  std::unique_ptr<MainWindow> form;

  QString Path(const QString& name) const { return dir.filePath(name); }
  std::string IniPath() const { return Path(QStringLiteral("quillon.ini")).toStdString(); }

  MainWindow& Open() {
    form = std::make_unique<MainWindow>(
        MainWindow::Environment{IniPath(), Path(QStringLiteral("quillon.log")).toStdString(),
                                &dialogs, [this](int code) { exitCodes.push_back(code); }});
    return *form;
  }
  // Closes the window the way the window manager does and opens a new one on
  // the same state file, as the next start of the program would.
  MainWindow& Reopen() {
    form->close();
    return Open();
  }
};

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

inline void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

// Writes `bytes` to the file `name` in the fixture's folder and chooses it as
// the source with "...", which also makes its output names.
inline QString ChooseSource(WindowFixture& fixture, const QByteArray& bytes,
                            const QString& name = QStringLiteral("source.txt")) {
  const QString path = fixture.Path(name);
  WriteAll(path, bytes);
  fixture.dialogs.openAnswer = path;
  Child<QPushButton>(*fixture.form, "Button1")->click();
  return path;
}
