// Times one pass run from the real main window, to set beside quillon-cli.
//
//   window_pass SOURCE NAMES_FILE [MENU_ITEM]      (default MenuItem4, "Split by Masks - Many")
//
// Run it under an X server (xvfb-run) to include the cost of painting, or with
// QT_QPA_PLATFORM=offscreen. The masks are the window's 30 default masks.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "app/dialogs.h"
#include "app/main_window.h"

namespace {

// Answers every dialog at once and prints what it was shown.
class AnsweringDialogs final : public quillon::Dialogs {
 public:
  void ShowMessage(const QString& text) override { std::cerr << text.toStdString() << "\n"; }
  void ShowError(const QString& text) override {
    std::cerr << "error: " << text.toStdString() << "\n";
  }
  // Every question gets its default answer, as Enter would give it.
  int Ask(const quillon::Question& question) override {
    std::cerr << "asked: " << question.text.toStdString() << "\n";
    return question.defaultButton;
  }
  std::optional<QString> InputQuery(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> OpenFile(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::cerr << "usage: window_pass SOURCE NAMES_FILE [MENU_ITEM]\n";
    return 2;
  }
  QTemporaryDir state;
  AnsweringDialogs dialogs;
  MainWindow window(MainWindow::Environment{(state.path() + "/quillon.ini").toStdString(),
                                            (state.path() + "/quillon.log").toStdString(),
                                            &dialogs,
                                            {}});
  window.show();
  QFile names(QString::fromLocal8Bit(argv[2]));
  if (!names.open(QIODevice::ReadOnly)) return 2;
  // The source path and the target names, found by their designer names.
  auto* sourcePath = window.findChild<QLineEdit*>(QStringLiteral("Edit1"));
  auto* targetNames = window.findChild<QPlainTextEdit*>(QStringLiteral("MemoFileNames"));
  if (sourcePath == nullptr || targetNames == nullptr) return 2;
  sourcePath->setText(QString::fromLocal8Bit(argv[1]));
  targetNames->setPlainText(QString::fromUtf8(names.readAll()));
  const QString item = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("MenuItem4");
  auto* action = window.findChild<QAction*>(item);
  if (action == nullptr) return 2;
  app.processEvents();

  const auto start = std::chrono::steady_clock::now();
  action->trigger();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f s\n", seconds);
  return 0;
}
