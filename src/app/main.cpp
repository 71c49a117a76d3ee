#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_arguments.h"
#include "app/main_window.h"
#include "app/quit_signals.h"
#include "engine/process_writes.h"
#include "program/state_location.h"
#include "quillon_version.h"

namespace {

std::vector<std::string> ArgumentsAfterProgram(const QStringList& arguments) {
  std::vector<std::string> result;
  for (qsizetype i = 1; i < arguments.size(); ++i) result.push_back(arguments[i].toStdString());
  return result;
}

// --help and --version answer at once, without a display.
int Answer(const quillon::AppArguments& arguments) {
  if (arguments.action == quillon::AppArguments::Action::Help) {
    std::fputs(quillon::AppUsageText().c_str(), stdout);
  } else {
    std::printf("quillon %s\n", quillon::kVersion);
  }
  return 0;
}

// A single-dash argument may be one of the toolkit's own options (-platform,
// -style ...), which only the toolkit can take out; without one the command
// line is ours alone and is judged before any display is needed.
bool MayHoldToolkitOptions(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    if (argument.starts_with('-') && !argument.starts_with("--") && argument != "-h") return true;
  }
  return false;
}

int Refuse(const quillon::AppArguments& arguments) {
  std::fprintf(stderr, "%s\n", arguments.error.c_str());
  return 2;
}

bool Answers(const quillon::AppArguments& arguments) {
  return arguments.action == quillon::AppArguments::Action::Help ||
         arguments.action == quillon::AppArguments::Action::Version;
}

}  // namespace

// Closing the window returns 0 from the event loop; the exit command ends the
// process itself with 1; a bad command line ends it with 2.
int main(int argc, char** argv) {
  quillon::IgnoreWriteSignals();
  const std::vector<std::string> raw(argv + 1, argv + argc);
  const quillon::AppArguments early = quillon::ParseAppArguments(raw);
  if (Answers(early)) return Answer(early);
  if (early.action == quillon::AppArguments::Action::Error && !MayHoldToolkitOptions(raw)) {
    return Refuse(early);
  }

  QApplication application(argc, argv);
  QApplication::setApplicationVersion(QString::fromLatin1(quillon::kVersion));
  QApplication::setDesktopFileName(QString::fromLatin1(quillon::kAppId));
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(size));
  }
  QApplication::setWindowIcon(icon);

  // The toolkit has taken its own options (-platform, -style ...) out by now.
  const quillon::AppArguments arguments =
      quillon::ParseAppArguments(ArgumentsAfterProgram(QCoreApplication::arguments()));
  if (arguments.action == quillon::AppArguments::Action::Error) return Refuse(arguments);
  if (Answers(arguments)) return Answer(arguments);

  const quillon::StatePaths paths = quillon::CurrentStatePaths();
  MainWindow window({
      .iniPath = paths.ini,
      .logPath = paths.log,
      .dialogs = nullptr,
      .endProcess = {},
  });
  if (!arguments.file.empty()) {
    window.OpenSource(QFileInfo(QString::fromStdString(arguments.file)).absoluteFilePath());
  }
  // SIGTERM and SIGHUP end the program as closing the window does, a running
  // pass stopped with every line read written.
  quillon::QuitSignals quitSignals;
  QObject::connect(&quitSignals, &quillon::QuitSignals::received, &window,
                   [&window](int) { window.QuitRequested(); });
  window.show();
  return QApplication::exec();
}
