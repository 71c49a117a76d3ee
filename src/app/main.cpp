#include <QApplication>

#include "app/unit1.h"
#include "app/window_state.h"
#include "engine/append_file.h"
#include "report/app_log.h"

// Closing the window returns 0 from the event loop; the exit command ends the
// process itself with 1.
int main(int argc, char** argv) {
  quillon::IgnoreWriteSignals();
  QApplication application(argc, argv);
  TForm1 form({
      .iniPath =
          quillon::IniPathForExecutable(QCoreApplication::applicationFilePath().toStdString()),
      .logPath = quillon::AppLog::DefaultPath(),
      .dialogs = nullptr,
      .endProcess = {},
  });
  form.show();
  return QApplication::exec();
}
