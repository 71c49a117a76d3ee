// What the window asks before a pass could spoil the user's results: output
// names made for another source, outputs that already hold lines, folders
// that cannot be written, and closing the window (or SIGTERM, SIGHUP) while
// a pass runs. Each answer's effect is checked on the files.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "app/memo_text.h"
#include "app/quit_signals.h"
#include "app_test_support.h"

namespace {

QByteArray Repeat(const QByteArray& line, int times) {
  QByteArray bytes;
  for (int i = 0; i < times; ++i) bytes += line;
  return bytes;
}

// The number of lines a stopped pass logged as processed; -1 without such a line.
int StoppedAt(const QByteArray& log) {
  const QRegularExpression stopped(
      QStringLiteral("Stopped processing: .* \\[total records processed=(\\d+)\\]"));
  const QRegularExpressionMatch match = stopped.match(QString::fromUtf8(log));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

}  // namespace

class PassQuestionsTest : public QObject {
  Q_OBJECT

 private slots:
  // The names list made for another path than the source: asked before
  // anything is read, naming both; names made for the source or edited by
  // hand are never questioned. -1: no question.
  void NamesMadeForAnotherSource_data() {
    QTest::addColumn<QString>("names");  // "other", "source", "edited"
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("writtenTo");  // whose names get the lines; empty: none
    QTest::newRow("use the source's names") << "other" << 0 << "source.txt";
    QTest::newRow("keep the names") << "other" << 1 << "other.txt";
    QTest::newRow("cancel") << "other" << 2 << "";
    QTest::newRow("names of the source") << "source" << -1 << "source.txt";
    QTest::newRow("edited by hand") << "edited" << -1 << "other.txt";
  }
  void NamesMadeForAnotherSource() {
    QFETCH(QString, names);
    QFETCH(int, answer);
    QFETCH(QString, writtenTo);
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    const QString other = ChooseSource(fixture, "b\r\n", QStringLiteral("other.txt"));
    const QString source = fixture.Path(QStringLiteral("source.txt"));
    WriteAll(source, "a\r\n");
    if (names == "source") ChooseSource(fixture, "a\r\n");
    if (names == "edited") ui.MemoFileNames->appendPlainText(QStringLiteral("my own name"));
    ui.Edit1->setText(source);  // typed after "..." chose another file
    if (answer >= 0) fixture.dialogs.answers = {answer};

    ui.MenuItem9->trigger();  // Split by Black and White: "a" to target 0
    QCOMPARE(fixture.dialogs.questions.size(), size_t(answer >= 0 ? 1 : 0));
    if (answer >= 0) {
      const quillon::Question& question = fixture.dialogs.questions[0];
      QVERIFY(question.text.contains(other) && question.text.contains(source));
      QCOMPARE(question.buttons, QStringList({"Use Names of Source", "Keep Names", "Cancel"}));
      QCOMPARE(question.defaultButton, 0);
    }
    for (const QString& file : {QStringLiteral("source.txt"), QStringLiteral("other.txt")}) {
      const QString target = fixture.Path(file) + ".0.txt";
      QCOMPARE(ReadAll(target), file == writtenTo ? QByteArray("a\r\n") : QByteArray());
    }
    QCOMPARE(fixture.dialogs.messages.size(), writtenTo.isEmpty() ? 0 : 1);
    const std::vector<std::string> list = quillon::MemoLines(*ui.MemoFileNames);
    QCOMPARE(QString::fromStdString(list.at(0)), (answer == 0         ? source
                                                  : names == "source" ? source
                                                                      : other) +
                                                     ".0.txt");
    QVERIFY(ui.Edit1->isEnabled());
  }

  // Names made for another source, all ending in .txt.gz: the same question,
  // and the source's names keep the ending, so the outputs stay compressed.
  void NamesMadeForAnotherSourceKeepTheirEnding() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    ChooseSource(fixture, "b\r\n", QStringLiteral("other.txt"));
    const QString source = fixture.Path(QStringLiteral("source.txt"));
    WriteAll(source, "a\r\n");
    QString names = ui.MemoFileNames->toPlainText();
    ui.MemoFileNames->setPlainText(names.replace(".txt\n", ".txt.gz\n") + ".gz");
    ui.Edit1->setText(source);
    fixture.dialogs.answers = {0};  // Use Names of Source

    ui.MenuItem9->trigger();  // Split by Black and White: "a" to target 0
    QCOMPARE(fixture.dialogs.questions.size(), size_t(1));
    QVERIFY(fixture.dialogs.questions[0].informative.contains(source + ".0.txt.gz "));
    const std::vector<std::string> list = quillon::MemoLines(*ui.MemoFileNames);
    QCOMPARE(QString::fromStdString(list.at(quillon::kLastTarget)),
             source + QStringLiteral(".256.txt.gz"));
    QVERIFY(ReadAll(source + ".0.txt.gz").startsWith("\x1f\x8b"));  // gzip
    QVERIFY(!QFile::exists(source + ".0.txt"));
  }

  // A split whose outputs already hold lines asks how to go on; a first pass
  // and a statistics pass do not. Replace leaves outputs equal to a first pass.
  void OutputsThatAlreadyExist_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("after");  // target 1 after the second pass
    QTest::newRow("append") << 0 << QByteArray("xa\r\nxa\r\n");
    QTest::newRow("replace") << 1 << QByteArray("xa\r\n");
    QTest::newRow("cancel") << 2 << QByteArray("xa\r\n");
  }
  void OutputsThatAlreadyExist() {
    QFETCH(int, answer);
    QFETCH(QByteArray, after);
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    const QString source = ChooseSource(fixture, "xa\r\nyb\r\n");
    ui.Memo1->setPlainText(QStringLiteral("a\nb"));
    ui.MenuItem4->trigger();   // Many: first pass, no question
    ui.MenuItem10->trigger();  // its statistics: never a question
    QVERIFY(fixture.dialogs.questions.empty());
    QCOMPARE(ReadAll(source + ".1.txt"), QByteArray("xa\r\n"));
    WriteAll(source + ".0.txt", "");  // an empty output is not counted as filled

    fixture.dialogs.answers = {answer};
    ui.MenuItem4->trigger();
    QCOMPARE(fixture.dialogs.questions.size(), size_t(1));
    const quillon::Question& question = fixture.dialogs.questions[0];
    QVERIFY2(question.text.startsWith(QStringLiteral("2 output files of this command already "
                                                     "exist and are not empty:")),
             qPrintable(question.text));
    QVERIFY(question.text.contains(source + ".1.txt") && question.text.contains(source + ".2.txt"));
    QCOMPARE(question.buttons, QStringList({"Append", "Replace", "Cancel"}));
    QCOMPARE(question.defaultButton, 0);
    QCOMPARE(ReadAll(source + ".1.txt"), after);
    QCOMPARE(ReadAll(source + ".2.txt"), after.replace("xa", "yb"));
    QCOMPARE(fixture.dialogs.messages.size(), answer == 2 ? 2 : 3);
  }

  // Folders that cannot take the outputs are named before anything is read;
  // Cancel, the default, writes and reads nothing.
  void FoldersThatCannotBeWritten_data() {
    QTest::addColumn<QString>("folder");  // relative to the fixture
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("answer");
    QTest::newRow("missing, cancel") << "missing"
                                     << "does not exist" << 1;
    QTest::newRow("missing, run anyway") << "missing"
                                         << "does not exist" << 0;
    QTest::newRow("a file, cancel") << "file"
                                    << "is not a folder" << 1;
  }
  void FoldersThatCannotBeWritten() {
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    QFETCH(int, answer);
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    ui.MenuItem23->trigger();  // the log on
    const QString source = ChooseSource(fixture, "a\r\nb\r\n");
    WriteAll(fixture.Path(QStringLiteral("file")), "");
    const QString bad = fixture.Path(folder);
    ui.MemoFileNames->setPlainText(bad + "/0.txt\n" + source + ".1.txt");
    fixture.dialogs.answers = {answer};

    ui.MenuItem9->trigger();  // Black and White, nothing matches: both lines to target 0
    QCOMPARE(fixture.dialogs.questions.size(), size_t(1));
    const quillon::Question& question = fixture.dialogs.questions[0];
    QVERIFY2(question.text.endsWith(":\r\n    " + bad + ": " + reason), qPrintable(question.text));
    QCOMPARE(question.buttons, QStringList({"Run Anyway", "Cancel"}));
    QCOMPARE(question.defaultButton, 1);
    if (answer == 1) {
      QVERIFY(fixture.dialogs.messages.isEmpty());
      QVERIFY(!QFile::exists(fixture.Path(QStringLiteral("quillon.log"))));  // not started
    } else {
      QCOMPARE(fixture.dialogs.messages.size(), 1);
      QVERIFY(fixture.dialogs.outcomes[0].warning);
      QVERIFY(fixture.dialogs.messages[0].contains(QStringLiteral("2 lines could not be written")));
    }
  }

  // Closing the window during a pass asks; the default stops the pass as Esc
  // does and closes with the state saved, its targets equal to a whole pass
  // over the lines read; the other answer lets the pass run to its end.
  void ClosingDuringAPass_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("stop and close") << 0;
    QTest::newRow("keep running") << 1;
  }
  void ClosingDuringAPass() {
    QFETCH(int, answer);
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const DesignerControls ui(form);
    const int lines = 200000;
    const QString source = ChooseSource(fixture, Repeat("line\r\n", lines));
    ui.SpinEdit1->setValue(1000);
    ui.MenuItem23->trigger();  // the log on
    fixture.dialogs.answers = {answer};
    QTimer::singleShot(0, &form, [&] { form.close(); });

    ui.MenuItem9->trigger();  // Black and White: every line to target 0
    QCOMPARE(fixture.dialogs.questions.size(), size_t(1));
    QCOMPARE(fixture.dialogs.questions[0].buttons, QStringList({"Stop and Close", "Keep Running"}));
    QVERIFY(fixture.dialogs.errors.isEmpty());
    QVERIFY(!form.programState().passRunning);
    const QByteArray log = ReadAll(fixture.Path("quillon.log"));
    if (answer == 0) {
      const int read = StoppedAt(log);
      QVERIFY2(read > 0 && read < lines, log.constData());
      QCOMPARE(ReadAll(source + ".0.txt"), Repeat("line\r\n", read));
      QVERIFY(fixture.dialogs.messages.isEmpty());  // nothing was lost: no box to wait for
      QVERIFY(!form.isVisible());
      QVERIFY(ReadAll(fixture.Path("quillon.ini")).contains("SpinEdit1_Value=1000\r\n"));
    } else {
      QCOMPARE(StoppedAt(log), -1);
      QCOMPARE(ReadAll(source + ".0.txt"), Repeat("line\r\n", lines));
      QCOMPARE(fixture.dialogs.messages,
               QStringList{"Job is done :)\r\n" + QString::number(lines) + " records processed"});
      QVERIFY(form.isVisible());
    }
  }

  // SIGTERM or SIGHUP during a pass: stopped with every line read written,
  // no box, the state saved and the window closed; without a pass, the state
  // saved and the window closed.
  void QuitSignalsStopThePassAndClose_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("duringAPass");
    QTest::newRow("SIGTERM during a pass") << SIGTERM << true;
    QTest::newRow("SIGHUP during a pass") << SIGHUP << true;
    QTest::newRow("SIGTERM without a pass") << SIGTERM << false;
  }
  void QuitSignalsStopThePassAndClose() {
    QFETCH(int, signal);
    QFETCH(bool, duringAPass);
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    quillon::QuitSignals quitSignals;
    bool delivered = false;
    connect(&quitSignals, &quillon::QuitSignals::received, &form, [&](int) {
      delivered = true;
      form.QuitRequested();
    });
    const DesignerControls ui(form);
    const int lines = 200000;
    const QString source = ChooseSource(fixture, Repeat("line\r\n", lines));
    ui.SpinEdit1->setValue(1000);
    ui.MenuItem23->trigger();
    if (duringAPass) {
      // Raised at the first feedback point, which waits until the window has it.
      QTimer::singleShot(0, &form, [&] {
        std::raise(signal);
        QVERIFY(QTest::qWaitFor([&delivered] { return delivered; }));
      });
      ui.MenuItem9->trigger();
      const int read = StoppedAt(ReadAll(fixture.Path("quillon.log")));
      QVERIFY(read > 0 && read < lines);
      QCOMPARE(ReadAll(source + ".0.txt"), Repeat("line\r\n", read));
      QVERIFY(fixture.dialogs.messages.isEmpty());
    } else {
      std::raise(signal);
      QVERIFY(QTest::qWaitFor([&form] { return !form.isVisible(); }));
    }
    QVERIFY(!form.isVisible());
    QVERIFY(ReadAll(fixture.Path("quillon.ini")).contains("SpinEdit1_Value=1000\r\n"));
  }
};

QTEST_MAIN(PassQuestionsTest)
#include "pass_questions_test.moc"
