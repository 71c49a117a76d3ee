#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/unit1.h"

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
  std::vector<InputCall> inputCalls;
  std::vector<OpenCall> openCalls;
  std::optional<QString> inputAnswer;  // nullopt answers Cancel
  std::optional<QString> openAnswer;   // nullopt answers Cancel
  std::function<void(const QString&)> onMessage;

  void ShowMessage(const QString& text) override {
    messages << text;
    if (onMessage) onMessage(text);
  }
  void ShowError(const QString& text) override { errors << text; }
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

// A main window with its state file, log and dialogs in a temporary folder.
struct WindowFixture {
  QTemporaryDir dir;
  FakeDialogs dialogs;
  std::vector<int> exitCodes;
  std::unique_ptr<TForm1> form;

  QString Path(const QString& name) const { return dir.filePath(name); }
  std::string IniPath() const { return Path(QStringLiteral("quillon.ini")).toStdString(); }

  TForm1& Open() {
    form = std::make_unique<TForm1>(
        TForm1::Environment{IniPath(), Path(QStringLiteral("quillon.log")).toStdString(), &dialogs,
                            [this](int code) { exitCodes.push_back(code); }});
    return *form;
  }
  // Closes the window the way the window manager does and opens a new one on
  // the same state file, as the next start of the program would.
  TForm1& Reopen() {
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
