#include "app/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace quillon {
namespace {

const QString kTitle = QStringLiteral("Quillon");

// Messages keep CR LF between their lines; a label wants plain line feeds.
QString ForDisplay(QString text) {
  return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Plain text always: a path or an answer that looks like markup is shown as typed.
void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, kTitle, ForDisplay(text), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void QtDialogs::ShowMessage(const QString& text) {
  ShowBox(parent_, QMessageBox::Information, text);
}

void QtDialogs::ShowOutcome(const QString& text, const QString& folder) {
  if (folder.isEmpty()) {
    ShowMessage(text);
    return;
  }
  QMessageBox box(QMessageBox::Information, kTitle, ForDisplay(text), QMessageBox::Ok, parent_);
  box.setTextFormat(Qt::PlainText);
  QPushButton* open = box.addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
  box.setDefaultButton(QMessageBox::Ok);  // Enter closes the box, as it always has
  box.exec();
  if (box.clickedButton() == open) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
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
