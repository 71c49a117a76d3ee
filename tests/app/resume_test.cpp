// Resume: after Esc stopped a split pass, the menu item continues it so that
// the outputs end as one whole pass leaves them; refused when the stopped
// pass can no longer be continued.
#include <QAction>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "app_test_support.h"

namespace {

constexpr int kLines = 20000;
constexpr int kStopAt = 1000;  // the first feedback point

QByteArray NumberedLines(int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i) bytes += "line " + QByteArray::number(i) + ".com/\r\n";
  return bytes;
}

// Every output of `source`'s generated names, in target order.
QByteArray Outputs(const QString& source) {
  QByteArray all;
  for (int k = 0; k <= 256; ++k) {
    const QString name = source + "." + QString::number(k) + ".txt";
    if (QFile::exists(name)) all += QByteArray::number(k) + ":" + ReadAll(name);
  }
  return all;
}

QAction* Resume(const MainWindow& form) {
  return Child<QAction>(form, "MenuItemResume");
}

// Opens a window, runs a random pass over a small file first (so that the
// generator is not where a program starts it), then chooses the source.
QString Prepare(WindowFixture& fixture) {
  MainWindow& form = fixture.Open();
  const DesignerControls ui(form);
  ChooseSource(fixture, NumberedLines(10), QStringLiteral("earlier.txt"));
  ui.MenuItem5->trigger();
  const QString source = ChooseSource(fixture, NumberedLines(kLines));
  ui.SpinEdit1->setValue(kStopAt);
  ui.Memo1->setPlainText(QStringLiteral("1.com/\n2"));
  fixture.dialogs.messages.clear();
  return source;
}

// Runs `command` and gives Stop (Esc) at its first feedback point.
void RunAndStop(MainWindow& form, QAction* command) {
  QTimer::singleShot(0, &form, [&form] { Child<QAction>(form, "MenuItemStop")->trigger(); });
  command->trigger();
}

}  // namespace

class ResumeTest : public QObject {
  Q_OBJECT

 private slots:
  void ResumeEndsAsOneWholePass_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("random") << "MenuItem5";
    QTest::newRow("many") << "MenuItem4";
    QTest::newRow("md5") << "MenuItem20";
  }
  void ResumeEndsAsOneWholePass() {
    QFETCH(QString, command);
    WindowFixture wholeFixture;
    const QString wholeSource = Prepare(wholeFixture);
    Child<QAction>(*wholeFixture.form, command.toLatin1().constData())->trigger();

    WindowFixture fixture;
    const QString source = Prepare(fixture);
    MainWindow& form = *fixture.form;
    QVERIFY(!Resume(form)->isEnabled());
    RunAndStop(form, Child<QAction>(form, command.toLatin1().constData()));
    QCOMPARE(fixture.dialogs.messages, QStringList{"Job stopped\r\n1000 records processed"});
    QVERIFY(Resume(form)->isEnabled());

    Resume(form)->trigger();
    QCOMPARE(fixture.dialogs.messages.last(),
             QStringLiteral("Job is done :)\r\n20000 records processed"));
    QVERIFY(fixture.dialogs.errors.isEmpty());
    QVERIFY2(fixture.dialogs.questions.empty(), "the outputs are appended to without asking");
    QCOMPARE(Outputs(source), Outputs(wholeSource));
    QVERIFY(!Resume(form)->isEnabled());
  }

  // A resumed pass stopped again is resumed from its own stop.
  void StoppedResumeResumesAgain() {
    WindowFixture wholeFixture;
    const QString wholeSource = Prepare(wholeFixture);
    DesignerControls(*wholeFixture.form).MenuItem5->trigger();

    WindowFixture fixture;
    const QString source = Prepare(fixture);
    MainWindow& form = *fixture.form;
    const DesignerControls ui(form);
    RunAndStop(form, ui.MenuItem5);
    ui.SpinEdit1->setValue(5000);
    RunAndStop(form, Resume(form));
    QCOMPARE(fixture.dialogs.messages.last(),
             QStringLiteral("Job stopped\r\n5000 records processed"));
    Resume(form)->trigger();
    QCOMPARE(fixture.dialogs.messages.last(),
             QStringLiteral("Job is done :)\r\n20000 records processed"));
    QCOMPARE(Outputs(source), Outputs(wholeSource));
  }

  void ResumeIsRefusedWhenThePassCannotGoOn_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("source appended to")
        << "source"
        << "The source file changed after the pass was stopped (its size or "
           "modification time), so the pass cannot be resumed.";
    QTest::newRow("another pass ran")
        << "pass"
        << "Another pass ran after the stopped one, so the stopped pass cannot be "
           "resumed.";
    QTest::newRow("masks edited")
        << "masks"
        << "Resume continues the stopped pass with its own inputs, and these changed "
           "since it stopped: the masks. Put them back as they were to resume it.";
  }
  void ResumeIsRefusedWhenThePassCannotGoOn() {
    QFETCH(QString, change);
    QFETCH(QString, message);
    WindowFixture fixture;
    const QString source = Prepare(fixture);
    MainWindow& form = *fixture.form;
    const DesignerControls ui(form);
    RunAndStop(form, ui.MenuItem4);
    if (change == "source") {
      QFile file(source);
      QVERIFY(file.open(QIODevice::Append));
      file.write("one more.com/\r\n");
    } else if (change == "pass") {
      ui.MenuItem12->trigger();  // a statistics pass writes no target, but it ran
    } else {
      ui.Memo1->setPlainText(QStringLiteral("1.com/"));
    }
    const QByteArray stopped = Outputs(source);
    fixture.dialogs.messages.clear();

    Resume(form)->trigger();
    QCOMPARE(fixture.dialogs.messages, QStringList{message});
    QCOMPARE(Outputs(source), stopped);
  }
};

QTEST_MAIN(ResumeTest)
#include "resume_test.moc"
