#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace quillon {

// Every modal dialog the main window shows goes through this seam, so that
// tests can answer them without real dialogs.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A message the user acknowledges; returns when it is closed.
  virtual void ShowMessage(const QString& text) = 0;
  // The message at the end of a pass. With a folder (where the first target
  // went) the real box offers to open it beside OK, which stays the default.
  virtual void ShowOutcome(const QString& text, const QString& /*folder*/) { ShowMessage(text); }
  // The text of an error that ended a command.
  virtual void ShowError(const QString& text) = 0;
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
  void ShowOutcome(const QString& text, const QString& folder) override;
  void ShowError(const QString& text) override;
  std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                    const QString& text) override;
  std::optional<QString> OpenFile(const QString& title, const QString& directory,
                                  const QString& fileName) override;

 private:
  QWidget* parent_;
};

}  // namespace quillon
