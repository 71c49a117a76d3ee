#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace quillon {

// A question with its buttons, asked before something is done that the user
// may not mean.
struct Question {
  QString text;
  QString informative;  // below the text; may be empty
  QStringList buttons;  // left to right
  int defaultButton = 0;
  int escapeButton = 0;  // the answer when the box is closed or Esc is pressed
};

// The message at the end of a pass.
struct Outcome {
  QString text;          // "Job is done :)" CR LF n " records processed", and a summary
  QString informative;   // the report's file; may be empty
  QString details;       // what could not be written, file by file; may be empty
  bool warning = false;  // something was lost
  QString folder;        // where the output went, offered by "Open Folder"; may be empty
};

// Every modal dialog the main window shows goes through this seam, so that
// tests can answer them without real dialogs.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A message the user acknowledges; returns when it is closed.
  virtual void ShowMessage(const QString& text) = 0;
  // A message with a second, smaller text below it (a path and a reason).
  virtual void ShowProblem(const QString& text, const QString& /*informative*/) {
    ShowMessage(text);
  }
  // The message at the end of a pass. With a folder the real box offers to
  // open it beside OK, which stays the default.
  virtual void ShowOutcome(const Outcome& outcome) { ShowMessage(outcome.text); }
  // The text of an error that ended a command.
  virtual void ShowError(const QString& text) = 0;
  // The index of the button chosen.
  virtual int Ask(const Question& question) = 0;
  // A one-line question; nullopt when it was cancelled or closed.
  virtual std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                            const QString& text) = 0;
  // A file-open dialog starting in directory with fileName preselected; the
  // chosen full path, or nullopt on cancel.
  virtual std::optional<QString> OpenFile(const QString& title, const QString& directory,
                                          const QString& fileName) = 0;
};

// The real dialogs, parented to the main window.
class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent) : parent_(parent) {}

  void ShowMessage(const QString& text) override;
  void ShowProblem(const QString& text, const QString& informative) override;
  void ShowOutcome(const Outcome& outcome) override;
  void ShowError(const QString& text) override;
  int Ask(const Question& question) override;
  std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                    const QString& text) override;
  std::optional<QString> OpenFile(const QString& title, const QString& directory,
                                  const QString& fileName) override;

 private:
  QWidget* parent_;
};

}  // namespace quillon
