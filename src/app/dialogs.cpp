#include "app/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace quillon {
namespace {

const QString kTitle = QStringLiteral("Quillon");

// Messages keep CR LF between their lines; a label wants plain line feeds.
QString ForDisplay(QString text) {
  return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

}  // namespace

void QtDialogs::ShowMessage(const QString& text) {
  QMessageBox::information(parent_, kTitle, ForDisplay(text));
}

void QtDialogs::ShowError(const QString& text) {
  QMessageBox::critical(parent_, kTitle, ForDisplay(text));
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
  if (!fileName.isEmpty()) dialog.selectFile(fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

}  // namespace quillon
