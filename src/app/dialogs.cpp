#include "app/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <vector>

namespace quillon {
namespace {

const QString kTitle = QStringLiteral("Quillon");

// Messages keep CR LF between their lines; a label wants plain line feeds.
QString ForDisplay(QString text) {
  return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Plain text always: a path or an answer that looks like markup is shown as typed.
void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
             const QString& informative = {}) {
  QMessageBox box(icon, kTitle, ForDisplay(text), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  if (!informative.isEmpty()) box.setInformativeText(ForDisplay(informative));
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

// A box never grows past the screen it opens on: a long text wraps, and the
// box is moved back inside the screen when it would stand out of it.
void KeepOnScreen(QMessageBox& box) {
  const QScreen* screen = box.parentWidget() != nullptr ? box.parentWidget()->screen()
                                                        : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  box.setMaximumSize(available.size());
}

}  // namespace

void QtDialogs::ShowMessage(const QString& text) {
  ShowBox(parent_, QMessageBox::Information, text);
}

void QtDialogs::ShowProblem(const QString& text, const QString& informative) {
  ShowBox(parent_, QMessageBox::Information, text, informative);
}

void QtDialogs::ShowOutcome(const Outcome& outcome) {
  QMessageBox box(outcome.warning ? QMessageBox::Warning : QMessageBox::Information, kTitle,
                  ForDisplay(outcome.text), QMessageBox::Ok, parent_);
  box.setTextFormat(Qt::PlainText);
  if (!outcome.informative.isEmpty()) box.setInformativeText(ForDisplay(outcome.informative));
  // The file list scrolls in the details area, so the box keeps its size.
  if (!outcome.details.isEmpty()) box.setDetailedText(ForDisplay(outcome.details));
  QPushButton* open = nullptr;
  if (!outcome.folder.isEmpty()) {
    open = box.addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
  }
  box.setDefaultButton(QMessageBox::Ok);  // Enter closes the box, as it always has
  box.setEscapeButton(QMessageBox::Ok);
  KeepOnScreen(box);
  box.exec();
  if (open != nullptr && box.clickedButton() == open &&
      !QDesktopServices::openUrl(QUrl::fromLocalFile(outcome.folder))) {
    ShowMessage(QStringLiteral("No file manager could open the folder. It is:\r\n") +
                outcome.folder);
  }
}

int QtDialogs::Ask(const Question& question) {
  QMessageBox box(QMessageBox::Question, kTitle, ForDisplay(question.text), QMessageBox::NoButton,
                  parent_);
  box.setTextFormat(Qt::PlainText);
  if (!question.informative.isEmpty()) box.setInformativeText(ForDisplay(question.informative));
  std::vector<QPushButton*> buttons;
  for (const QString& caption : question.buttons) {
    buttons.push_back(box.addButton(caption, QMessageBox::ActionRole));
  }
  box.setDefaultButton(buttons.at(static_cast<size_t>(question.defaultButton)));
  box.setEscapeButton(buttons.at(static_cast<size_t>(question.escapeButton)));
  KeepOnScreen(box);
  box.exec();
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  }
  return question.escapeButton;
}

void QtDialogs::ShowError(const QString& text) {
  ShowBox(parent_, QMessageBox::Critical, text);
}

std::optional<QString> QtDialogs::InputQuery(const QString& caption, const QString& prompt,
                                             const QString& text) {
  bool accepted = false;
  QString answer =
      QInputDialog::getText(parent_, caption, prompt, QLineEdit::Normal, text, &accepted);
  if (!accepted) return std::nullopt;
  return answer;
}

std::optional<QString> QtDialogs::OpenFile(const QString& title, const QString& directory,
                                           const QString& fileName) {
  QFileDialog dialog(parent_, title, directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);  // a name may be typed that does not exist yet
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setSizeGripEnabled(true);
  // Compressed sources are read as the text they hold. All files stays the
  // one chosen, so that a source without an ending is shown as before.
  const QString allFiles = QStringLiteral("All files (*)");
  dialog.setNameFilters({QStringLiteral("Text files (*.txt)"),
                         QStringLiteral("Compressed text (*.gz *.bz2 *.xz *.zst *.lz4)"),
                         allFiles});
  dialog.selectNameFilter(allFiles);
  if (!fileName.isEmpty()) dialog.selectFile(fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

}  // namespace quillon
