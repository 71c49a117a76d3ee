// The window's command line: quillon [FILE], --help, --version and the
// one-line error for anything else; FILE opens as "..." would open it.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app/app_arguments.h"
#include "app_test_support.h"

namespace {

using Action = quillon::AppArguments::Action;

}  // namespace

// Covers the command line at three depths: the parser called as a plain function, OpenSource
// called on a window in this process, and the built program run as a child process. The child
// process is left to check what the other two cannot see, its exit status and its two output
// streams.
class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void ArgumentsChooseTheAction() {
    struct Case {
      std::vector<std::string> arguments;
      Action action;
      std::string file;
      std::string error;
    };
    // A bare "--" ends the options, so the name "-dash.txt" after it arrives as the file instead
    // of being refused as an unknown option.
    const Case cases[] = {
        {{}, Action::Run, "", ""},
        {{"words.txt"}, Action::Run, "words.txt", ""},
        {{"--", "-dash.txt"}, Action::Run, "-dash.txt", ""},
        {{"--help"}, Action::Help, "", ""},
        {{"-h"}, Action::Help, "", ""},
        {{"--version"}, Action::Version, "", ""},
        {{"--bogus"}, Action::Error, "", "quillon: unknown option --bogus (try 'quillon --help')"},
        {{"a.txt", "b.txt"},
         Action::Error,
         "",
         "quillon: more than one file given (try 'quillon --help')"},
    };
    for (const Case& c : cases) {
      const quillon::AppArguments parsed = quillon::ParseAppArguments(c.arguments);
      QCOMPARE(parsed.action, c.action);
      if (c.action == Action::Run) QCOMPARE(parsed.file, c.file);
      QCOMPARE(parsed.error, c.error);
      // The program ends the message with a line break of its own, as the expected stderr of the
      // real executable shows, so the text itself must hold none.
      QVERIFY(parsed.error.find('\n') == std::string::npos);
    }
  }

  // Opening FILE from the command line leaves the window exactly as choosing
  // the same file with "..." does: the path, the generated names and where
  // the next "..." starts.
  void OpenSourceMatchesChoosingWithTheButton() {
    WindowFixture chosen;
    const QString source = chosen.Path(QStringLiteral("source.txt"));
    WriteAll(source, "a\n");
    chosen.Open();
    chosen.dialogs.openAnswer = source;
    Child<QPushButton>(*chosen.form, "Button1")->click();

    // A second window with its own folder and state file, so nothing chosen in the first one can
    // leak into it.
    WindowFixture opened;
    opened.Open().OpenSource(source);
    const DesignerControls byButton(*chosen.form);
    const DesignerControls byCommandLine(*opened.form);
    QCOMPARE(byCommandLine.Edit1->text(), source);
    QCOMPARE(byCommandLine.MemoFileNames->toPlainText(), byButton.MemoFileNames->toPlainText());
    QVERIFY(
        byCommandLine.MemoFileNames->toPlainText().startsWith(source + QStringLiteral(".0.txt")));

    // Cancelling still records what the dialog was offered. The source lies in the other fixture's
    // folder, so a dialog that started in this window's own folder would fail here.
    opened.dialogs.openAnswer = std::nullopt;
    Child<QPushButton>(*opened.form, "Button1")->click();
    QCOMPARE(opened.dialogs.openCalls.size(), size_t{1});
    QCOMPARE(opened.dialogs.openCalls[0].directory, chosen.dir.path());
    QCOMPARE(opened.dialogs.openCalls[0].fileName, source);
  }

  void RealExecutableAnswersAndRefuses() {
    struct Case {
      QStringList arguments;
      int status;
      QByteArray out;
      QByteArray err;
    };
    const Case cases[] = {
        {{QStringLiteral("--version")}, 0, "quillon " QUILLON_PROJECT_VERSION "\n", ""},
        {{QStringLiteral("--bogus")},
         2,
         "",
         "quillon: unknown option --bogus (try 'quillon --help')\n"},
    };
    for (const Case& c : cases) {
      QProcess process;
      // The path and the version are string literals supplied as macros, which is why they join
      // with the neighbouring literals.
      process.start(QStringLiteral(QUILLON_APP_PATH), c.arguments);
      QVERIFY(process.waitForFinished(60000));
      QCOMPARE(process.exitCode(), c.status);
      QCOMPARE(process.readAllStandardOutput(), c.out);
      QCOMPARE(process.readAllStandardError(), c.err);
    }
    QProcess help;
    help.start(QStringLiteral(QUILLON_APP_PATH), {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(60000));
    QCOMPARE(help.exitCode(), 0);
    // Compares the first line alone, so the rest of the help text can change freely.
    QVERIFY(help.readAllStandardOutput().startsWith("Usage: quillon [FILE]\n"));
  }
};

// Creates a QApplication, which the windows built above need.
QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
