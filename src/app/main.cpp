#include <QApplication>

#include "app/main_window.h"
#include "app/window_state.h"
#include "engine/append_file.h"
#include "report/app_log.h"

// Closing the window returns 0 from the event loop; the exit command ends the
// process itself with 1.
int main(int argc, char** argv) {
  quillon::IgnoreWriteSignals();
  QApplication application(argc, argv);
  MainWindow window({
      .iniPath =
          quillon::IniPathForExecutable(QCoreApplication::applicationFilePath().toStdString()),
      .logPath = quillon::AppLog::DefaultPath(),
      .dialogs = nullptr,
      .endProcess = {},
  });
  window.show();
  return QApplication::exec();
}
