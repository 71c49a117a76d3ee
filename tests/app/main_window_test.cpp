// The main window driven through its actions and widgets: the design, the
// menu, the mask counter, the source dialog, the about box and real passes.
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include "app/memo_text.h"
#include "app/unit_about.h"
#include "app_test_support.h"

namespace {

QStringList Lines(const QPlainTextEdit& memo) {
  QStringList lines;
  for (const std::string& line : quillon::MemoLines(memo)) lines << QString::fromStdString(line);
  return lines;
}

QByteArray Repeat(const QByteArray& line, int times) {
  QByteArray bytes;
  for (int i = 0; i < times; ++i) bytes += line;
  return bytes;
}

struct InputsState {
  bool edit1, button1, memo1;
};

InputsState Inputs(const TForm1& form) {
  return {form.Edit1->isEnabled(), form.Button1->isEnabled(), form.Memo1->isEnabled()};
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // A source file and names generated from it through the "..." button.
  QString UseSource(WindowFixture& fixture, const QByteArray& bytes) {
    const QString source = fixture.Path(QStringLiteral("source.txt"));
    WriteAll(source, bytes);
    fixture.dialogs.openAnswer = source;
    fixture.form->Button1->click();
    return source;
  }

 private slots:
  void FirstStartShowsTheDesign() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    QCOMPARE(form.windowTitle(), QStringLiteral("Quillon"));
    QCOMPARE(form.size(), QSize(407, 400));
    QCOMPARE(form.pos(), QPoint(239, 244));
    QCOMPARE(form.MaxMasks, 256);

    const std::pair<QLabel*, const char*> captions[] = {
        {form.Label1, "Source File"},
        {form.Label4, "Buffer Size (lines)"},
        {form.Label9, "String Prepare Settings"},
        {form.Label8, "Feedback Intensity (lines)"},
        {form.Label5, "List of Masks:"},
        {form.Label2, "                                          "},
        {form.Label3, "Processed: "},
        {form.LabelCurrentLine, "0"},
        {form.Label6, "Average Speed (lines/second):"},
        {form.Label7, "0          "},
    };
    for (const auto& [label, caption] : captions) QCOMPARE(label->text(), QString(caption));
    QCOMPARE(form.Label2->text().size(), 42);
    QCOMPARE(form.Button1->text(), QStringLiteral("..."));

    QVERIFY(form.Edit1->text().isEmpty());
    QCOMPARE(form.Edit3->text(), QStringLiteral("/3010"));
    QCOMPARE(form.Edit2->value(), 10000);
    QCOMPARE(form.Edit2->minimum(), 1);
    QCOMPARE(form.Edit2->maximum(), 1000000);
    QCOMPARE(form.SpinEdit1->value(), 100);
    QCOMPARE(form.SpinEdit1->minimum(), 1);
    QCOMPARE(form.SpinEdit1->maximum(), 100000);

    const QStringList masks = Lines(*form.Memo1);
    QCOMPARE(masks.size(), 30);
    QCOMPARE(masks.first(), QStringLiteral(".com/"));
    QCOMPARE(masks.at(9), QStringLiteral(".xxx/"));
    QCOMPARE(masks.last(), QStringLiteral(".kr/"));
    QVERIFY(form.MemoFileNames->toPlainText().isEmpty());
    QCOMPARE(form.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(form.MemoFileNames->lineWrapMode(), QPlainTextEdit::NoWrap);

    QVERIFY(form.MenuItem16->isChecked() && form.UseSubstring);
    QVERIFY(!form.MenuItem19->isChecked() && !form.UnicodeMode);
    QVERIFY(!form.MenuItem23->isChecked());
    QVERIFY(form.FormAbout && !form.FormAbout->isVisible());

    // Hints keep their wording, trailing blanks and spelling.
    QCOMPARE(form.Edit1->toolTip(),
             QStringLiteral("Choose the file with strings that \nyou would like to process"));
    QVERIFY(form.Memo1->toolTip().contains(
        QStringLiteral("\nNote that mask should normally inlcude *-symbol\n")));
    QVERIFY(form.Edit3->toolTip().contains(QStringLiteral("\n3 - counter of occurances \n")));
    QVERIFY(form.MemoFileNames->toolTip().endsWith(QStringLiteral("\nthe button \"...\"")));
    QVERIFY(form.Button1->toolTip().contains(QStringLiteral("Operating System\n\nNote:")));
  }

  void TabOrderAndAnchors() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QList<QWidget*> inputs = {form.Edit1,         form.Button1,   form.Edit2, form.Memo1,
                                    form.MemoFileNames, form.SpinEdit1, form.Edit3};
    QList<QWidget*> order;
    for (QWidget* w = form.Edit1; order.size() < inputs.size(); w = w->nextInFocusChain()) {
      if (inputs.contains(w) && !order.contains(w)) order << w;
    }
    QCOMPARE(order, inputs);
    // The Tab key itself walks that order, through the memos too.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit1->setFocus();
    const QString masks = form.Memo1->toPlainText();
    for (QWidget* expected : inputs.mid(1)) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), expected);
    }
    QCOMPARE(form.Memo1->toPlainText(), masks);
    QVERIFY(form.MemoFileNames->toPlainText().isEmpty());

    const QRect edit1 = form.Edit1->geometry();
    const QRect button1 = form.Button1->geometry();
    const QRect panel1 = form.Panel1->geometry();
    const QRect label3 = form.Label3->geometry();
    const QRect label7 = form.Label7->geometry();
    const QRect edit3 = form.Edit3->geometry();
    QCOMPARE(form.centralWidget()->geometry(), QRect(0, 20, 407, 380));  // below the menu bar
    QCOMPARE(label3.topLeft(), QPoint(8, 358));
    QCOMPARE(label7.topLeft(), QPoint(364, 358));
    QCOMPARE(panel1.size(), QSize(392, 257));
    QCOMPARE(edit1.topLeft(), QPoint(72, 8));
    QCOMPARE(panel1.topLeft(), QPoint(8, 96));
    QVERIFY(form.MemoFileNames->width() <= 2);  // hidden behind the splitter at start

    form.resize(form.width() + 100, form.height() + 50);
    QTRY_COMPARE(form.Edit1->width(), edit1.width() + 100);
    QCOMPARE(form.Button1->geometry(), button1.translated(100, 0));
    QCOMPARE(form.Panel1->geometry(), panel1.adjusted(0, 0, 100, 50));
    QCOMPARE(form.Label3->geometry(), label3.translated(0, 50));
    QCOMPARE(form.Label7->geometry(), label7.translated(100, 50));
    QCOMPARE(form.Edit3->geometry(), edit3);
  }

  // Shown, the window is active and keys go to the first control of the tab
  // order; showing it again keeps the control that had the focus.
  void ShownWindowTakesTheFocus() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("/data/a.txt"));
    QCOMPARE(form.Edit1->text(), QStringLiteral("/data/a.txt"));

    form.Memo1->setFocus();
    form.hide();
    form.show();
    QCOMPARE(form.focusWidget(), form.Memo1);
  }

  void MenuMatchesTheDesign() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    struct Row {
      const char* name;
      const char* caption;  // "-": separator
      QKeySequence shortcut;
      int checked;  // -1: no check mark
    };
    const Row rows[] = {
        {"MenuItem6", "About", QKeySequence(Qt::Key_F1), -1},
        {"MenuItem13", "-", {}, -1},
        {"MenuItem4", "Split by Masks - Many", QKeySequence(Qt::Key_F2), -1},
        {"MenuItem8", "Split by Masks - Single", QKeySequence(Qt::Key_F3), -1},
        {"MenuItem9", "Split by Black and White", QKeySequence(Qt::Key_F4), -1},
        {"MenuItem5", "Split by Random - Single", QKeySequence(Qt::Key_F5), -1},
        {"MenuItem18", "Prepare Strings", QKeySequence(Qt::Key_F6), -1},
        {"MenuItem20", "Hash Strings md5", QKeySequence(Qt::Key_F7), -1},
        {"MenuItem21", "Hash Strings QL-hash", QKeySequence(Qt::Key_F8), -1},
        {"MenuItem15", "-", {}, -1},
        {"MenuItem10", "Split by Masks - Many (stata)", QKeySequence("Shift+F2"), -1},
        {"MenuItem11", "Split by Masks - Single (stata)", QKeySequence("Shift+F3"), -1},
        {"MenuItem12", "Split by Black and White (stata)", QKeySequence("Shift+F4"), -1},
        {"MenuItem25", "-", {}, -1},
        {"MenuItem19", "Unicode mode", QKeySequence("Ctrl+F1"), 0},
        {"MenuItem16", "Use SubString not Mask", QKeySequence("Ctrl+F2"), 1},
        {"MenuItem23", "Enable Application Log", QKeySequence("Ctrl+F3"), 0},
        {"MenuItem14", "-", {}, -1},
        {"MenuItem3", "Exit (Halt)", QKeySequence(Qt::Key_F10), -1},
    };
    QCOMPARE(form.MenuItem1->title(), QStringLiteral("Menu"));
    const QList<QAction*> actions = form.MenuItem1->actions();
    QCOMPARE(actions.size(), int(std::size(rows)));
    for (int i = 0; i < actions.size(); ++i) {
      const Row& row = rows[i];
      QAction* action = actions[i];
      QCOMPARE(action->objectName(), QString(row.name));
      QCOMPARE(form.findChild<QAction*>(row.name), action);
      QVERIFY(action->isEnabled());
      if (QByteArray(row.caption) == "-") {
        QVERIFY(action->isSeparator());
        continue;
      }
      QCOMPARE(action->text(), QString(row.caption));
      QCOMPARE(action->shortcut(), row.shortcut);
      QCOMPARE(action->isCheckable(), row.checked >= 0);
      if (row.checked >= 0) QCOMPARE(action->isChecked(), row.checked == 1);
    }
  }

  void TogglesMirrorTheirCheckMarks() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    form.MenuItem16->trigger();
    form.MenuItem19->trigger();
    QVERIFY(!form.MenuItem16->isChecked() && !form.UseSubstring);
    QVERIFY(form.MenuItem19->isChecked() && form.UnicodeMode);
    form.MenuItem16->trigger();
    form.MenuItem19->trigger();
    QVERIFY(form.MenuItem16->isChecked() && form.UseSubstring);
    QVERIFY(!form.MenuItem19->isChecked() && !form.UnicodeMode);
  }

  void MaskCounter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("red");
    auto lines = [](int n) {
      QStringList list;
      for (int i = 0; i < n; ++i) list << QString::number(i);
      return list.join(u'\n');
    };
    QTest::newRow("255 black") << lines(255) << 255 << false;
    QTest::newRow("256 red") << lines(256) << 256 << true;
    QTest::newRow("300 red") << lines(300) << 300 << true;
    QTest::newRow("final break not counted") << QString("a\nb\n") << 2 << false;
    QTest::newRow("empty lines between count") << QString("a\n\n\nb") << 4 << false;
    QTest::newRow("empty") << QString() << 0 << false;
  }
  void MaskCounter() {
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(bool, red);
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    form.Memo1->setPlainText(text + QStringLiteral("x"));  // make sure the text changes
    form.Memo1->setPlainText(text);
    QCOMPARE(form.Label2->text(), QStringLiteral("total %1 of maximum 256").arg(count));
    QCOMPARE(form.Label2->palette().color(QPalette::WindowText),
             red ? QColor(Qt::red) : QColor(Qt::black));
  }

  void MaskCounterRefreshesOnKeyDownBeforeTheKey() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    QCOMPARE(form.Label2->text(), QString(42, u' '));  // nothing changed yet

    QTest::keyClick(form.Memo1, Qt::Key_Left);  // a key press alone refreshes
    QCOMPARE(form.Label2->text(), QStringLiteral("total 30 of maximum 256"));

    form.Memo1->setPlainText(QStringLiteral("x"));
    form.Memo1->moveCursor(QTextCursor::End);
    form.Memo1->blockSignals(true);  // hide the change events: only key-down refreshes remain
    QTest::keyClick(form.Memo1, Qt::Key_Return);
    QTest::keyClick(form.Memo1, Qt::Key_Y);
    QCOMPARE(Lines(*form.Memo1), (QStringList{"x", "y"}));
    QCOMPARE(form.Label2->text(), QStringLiteral("total 1 of maximum 256"));  // before the "y"
    QTest::keyClick(form.Memo1, Qt::Key_End);
    QCOMPARE(form.Label2->text(), QStringLiteral("total 2 of maximum 256"));
    form.Memo1->blockSignals(false);
  }

  void SourceButtonRebuildsTheNames() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    form.Edit1->setText(QStringLiteral("typed"));

    form.Button1->click();  // cancelled at first use
    QCOMPARE(fixture.dialogs.openCalls.size(), size_t(1));
    QCOMPARE(fixture.dialogs.openCalls[0].title, QStringLiteral("Open existing file"));
    QCOMPARE(form.Edit1->text(), QStringLiteral("typed"));
    QStringList names = Lines(*form.MemoFileNames);
    QCOMPARE(names.size(), 257);
    QCOMPARE(names.first(), QStringLiteral(".0.txt"));
    QCOMPARE(names.last(), QStringLiteral(".256.txt"));

    fixture.dialogs.openAnswer = QStringLiteral("/data/list.txt");
    form.Button1->click();
    QCOMPARE(form.Edit1->text(), QStringLiteral("/data/list.txt"));
    names = Lines(*form.MemoFileNames);
    QCOMPARE(names.size(), 257);
    QCOMPARE(names[0], QStringLiteral("/data/list.txt.0.txt"));
    QCOMPARE(names[7], QStringLiteral("/data/list.txt.7.txt"));
    QCOMPARE(names[256], QStringLiteral("/data/list.txt.256.txt"));

    form.Edit1->setText(QStringLiteral("/elsewhere/typed.txt"));
    form.MemoFileNames->appendPlainText(QStringLiteral("my own name"));
    fixture.dialogs.openAnswer.reset();
    form.Button1->click();  // cancelled: the names follow the last chosen file
    QCOMPARE(fixture.dialogs.openCalls[2].directory, QStringLiteral("/data"));
    QCOMPARE(fixture.dialogs.openCalls[2].fileName, QStringLiteral("/data/list.txt"));
    QCOMPARE(form.Edit1->text(), QStringLiteral("/elsewhere/typed.txt"));
    names = Lines(*form.MemoFileNames);
    QCOMPARE(names.size(), 257);
    QCOMPARE(names[256], QStringLiteral("/data/list.txt.256.txt"));
  }

  void AboutBox() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    TFormAbout& about = *form.FormAbout;
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.size(), QSize(378, 311));
    const Qt::WindowFlags flags = about.windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
    QCOMPARE(about.palette().color(QPalette::Window), QColor(Qt::black));
    QCOMPARE(about.Image1->pixmap().size(), QSize(400, 230));
    QCOMPARE(about.Label8->text(), QStringLiteral("Quillon v1.3"));
    QVERIFY(about.Label8->font().bold());
    QCOMPARE(about.Label8->font().pixelSize(), 17);
    QCOMPARE(about.Label8->palette().color(QPalette::WindowText), QColor(249, 249, 249));
    QCOMPARE(about.ButtonOK->text(), QStringLiteral("OK"));
    QCOMPARE(about.ButtonOK->geometry(), QRect(273, 8, 99, 25));

    form.MenuItem6->trigger();
    QVERIFY(about.isVisible());
    QVERIFY(!about.isModal());
    QCOMPARE(about.size(), QSize(378, 280));
    QCOMPARE(about.PanelOK->geometry(), QRect(0, 280 - 42, 378, 42));
    form.MenuItem6->trigger();
    QVERIFY(!about.isVisible());

    about.resize(378, 311);
    form.MenuItem6->trigger();
    QCOMPARE(about.height(), 280);  // every showing
    about.ButtonOK->click();
    QVERIFY(!about.isVisible());
  }

  void SplitPassWritesTheTargets() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    const QString source = UseSource(fixture, "xa\r\nyb\nzz\rab\r\n");
    form.Memo1->setPlainText(QStringLiteral("a\nb"));
    std::vector<InputsState> atCompletion;
    fixture.dialogs.onMessage = [&](const QString&) { atCompletion.push_back(Inputs(form)); };

    form.MenuItem4->trigger();  // Split by Masks - Many
    QCOMPARE(fixture.dialogs.messages, QStringList{"Job is done :)\r\n4 records processed"});
    QVERIFY(fixture.dialogs.errors.isEmpty());
    QCOMPARE(atCompletion.size(), size_t(1));
    QVERIFY(!atCompletion[0].edit1 && !atCompletion[0].button1 && !atCompletion[0].memo1);
    const InputsState after = Inputs(form);
    QVERIFY(after.edit1 && after.button1 && after.memo1);
    QCOMPARE(form.LabelCurrentLine->text(), QStringLiteral("4"));
    QCOMPARE(ReadAll(source + ".0.txt"), QByteArray("zz\r\n"));
    QCOMPARE(ReadAll(source + ".1.txt"), QByteArray("xa\r\nab\r\n"));
    QCOMPARE(ReadAll(source + ".2.txt"), QByteArray("yb\r\nab\r\n"));
    QVERIFY(!QFile::exists(fixture.Path("quillon.log")));  // the log is off

    form.MenuItem23->trigger();
    form.MenuItem8->trigger();  // Split by Masks - Single: first match only
    QCOMPARE(ReadAll(source + ".2.txt"), QByteArray("yb\r\nab\r\nyb\r\n"));
    const QList<QByteArray> log = ReadAll(fixture.Path("quillon.log")).split('\n');
    QCOMPARE(log.size(), 3);  // two lines, each ended by CR LF
    QVERIFY(log[0].endsWith(": Start processing: " + source.toUtf8() + " [method=2]\r"));
    QVERIFY(log[1].endsWith(": Complete processing: " + source.toUtf8() +
                            " [total records processed=4]\r"));
  }

  // Lines that cannot be written are not passed off as success: the completion
  // message says how many were lost and where.
  void UnwritableTargetsAreNamedInTheCompletionMessage() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    const QString source = UseSource(fixture, "a\r\nb\r\n");
    const QString missing = fixture.Path(QStringLiteral("missing/0.txt"));
    form.MemoFileNames->setPlainText(missing + u'\n' +
                                     fixture.Path(QStringLiteral("missing/1.txt")));
    QVERIFY(QDir(fixture.dir.path()).mkdir(QStringLiteral("source.txt.stata.method3.txt")));

    form.MenuItem9->trigger();   // Split by Black and White: all to 0, a missing folder
    form.MenuItem12->trigger();  // its statistics: the report path is a folder
    QCOMPARE(fixture.dialogs.messages.size(), 2);
    QVERIFY(fixture.dialogs.messages[0].startsWith(
        "Job is done :)\r\n2 records processed\r\n\r\n2 lines could not be written:\r\n" +
        missing + ": 2 lines"));
    QVERIFY(fixture.dialogs.messages[1].startsWith(
        "Job is done :)\r\n2 records processed\r\n\r\nThe report could not be written to "));
    QVERIFY(fixture.dialogs.errors.isEmpty());
    QVERIFY(!QFile::exists(fixture.Path(QStringLiteral("missing"))));
  }

  // The real message boxes show their text as plain text, CR LF as a line break.
  void MessageBoxesShowPlainText_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("completion") << false << QStringLiteral("Job is done :)\r\n5 records processed")
                                << QStringLiteral("Job is done :)\n5 records processed");
    QTest::newRow("markup in an error")
        << true << QStringLiteral("\"<b>8</b>\" is an invalid integer")
        << QStringLiteral("\"<b>8</b>\" is an invalid integer");
  }
  void MessageBoxesShowPlainText() {
    QFETCH(bool, error);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    quillon::QtDialogs dialogs(nullptr);
    QString label;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      auto* textLabel = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      QVERIFY(textLabel);
      label = textLabel->text();
      format = textLabel->textFormat();
      box->accept();
    });
    if (error) {
      dialogs.ShowError(text);
    } else {
      dialogs.ShowMessage(text);
    }
    QCOMPARE(label, shown);
    QCOMPARE(format, Qt::PlainText);
  }

  void MissingSourceIsReported() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    form.Edit1->setText(fixture.Path(QStringLiteral("nothing.txt")));
    form.MenuItem5->trigger();
    form.MenuItem10->trigger();
    QCOMPARE(fixture.dialogs.messages.size(), 2);
    QCOMPARE(fixture.dialogs.messages[0],
             QStringLiteral("There is a problem with chosen file, please choose another one."));
    QVERIFY(fixture.dialogs.errors.isEmpty());
    const InputsState after = Inputs(form);
    QVERIFY(after.edit1 && after.button1 && after.memo1);
  }

  void StatisticsCommandAppendsItsReport() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    const QString source = UseSource(fixture, "a.com/x\r\nb.net/y\r\nzzz\r\n");
    form.MenuItem12->trigger();  // Black and White (stata)
    QVERIFY(fixture.dialogs.errors.isEmpty());
    QCOMPARE(fixture.dialogs.messages.size(), 1);
    QVERIFY(!ReadAll(source + ".stata.method3.txt").isEmpty());
    QVERIFY(!QFile::exists(source + ".0.txt"));  // counted, not written
  }

  void HashLengthDialog() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    const QString source = UseSource(fixture, "abc\r\n");

    form.MenuItem21->trigger();  // Cancel: the default "8"
    QCOMPARE(fixture.dialogs.inputCalls.size(), size_t(1));
    QCOMPARE(fixture.dialogs.inputCalls[0].caption, QStringLiteral("Quillon Hashing Algorithm"));
    QCOMPARE(fixture.dialogs.inputCalls[0].prompt,
             QStringLiteral("Desired length of final hash (64 max)"));
    QCOMPARE(fixture.dialogs.inputCalls[0].text, QStringLiteral("8"));
    QCOMPARE(form.Program.hashHalfLength, 4);
    const QByteArray hashed = ReadAll(source + ".1.txt");
    QCOMPARE(hashed.size(), 8 + 2);
    QVERIFY(hashed.startsWith("9001"));  // the line's own digest comes first

    fixture.dialogs.inputAnswer = QStringLiteral("abc");
    QFile::remove(source + ".1.txt");
    form.MenuItem21->trigger();
    QCOMPARE(fixture.dialogs.errors, QStringList{"\"abc\" is an invalid integer"});
    QCOMPARE(form.Program.hashHalfLength, 4);
    QVERIFY(!QFile::exists(source + ".1.txt"));
    QCOMPARE(fixture.dialogs.messages.size(), 1);  // only the first run completed

    fixture.dialogs.inputAnswer = QStringLiteral("64");
    form.MenuItem21->trigger();
    QCOMPARE(form.Program.hashHalfLength, 32);
    QCOMPARE(ReadAll(source + ".1.txt").size(), 64 + 2);
  }

  void CommandErrorIsShownAndTheWindowGoesOn() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    const QString source = UseSource(fixture, "a/b/c\r\n");
    form.Edit3->setText(QStringLiteral("/x"));  // not a prepare setting
    form.MenuItem18->trigger();
    QCOMPARE(fixture.dialogs.errors.size(), 1);
    QVERIFY(!fixture.dialogs.errors[0].isEmpty());
    QVERIFY(fixture.dialogs.messages.isEmpty());
    const InputsState after = Inputs(form);
    QVERIFY(after.edit1 && after.button1 && after.memo1);

    form.MenuItem20->trigger();  // the next command works as usual
    QCOMPARE(fixture.dialogs.messages.size(), 1);
    QCOMPARE(ReadAll(source + ".1.txt").size(), 32 + 2);
  }

  // Events run inside the pass: a toggle given there changes the matching of
  // the remaining lines, and a second pass command does nothing.
  void ToggleDuringAPassChangesTheMatching() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    const int lines = 1000;
    const QString source = UseSource(fixture, Repeat("xa*\r\n", lines));
    form.Memo1->setPlainText(QStringLiteral("a*"));
    form.SpinEdit1->setValue(1);
    InputsState during{true, true, true};
    QTimer::singleShot(0, &form, [&] {  // runs at the first feedback point, after line 1
      during = Inputs(form);
      form.MenuItem16->trigger();  // substring test -> wildcard test
      form.MenuItem4->trigger();
    });

    form.MenuItem4->trigger();
    QVERIFY(!during.edit1 && !during.button1 && !during.memo1);
    QCOMPARE(fixture.dialogs.messages.size(), 1);
    QVERIFY(fixture.dialogs.errors.isEmpty());
    QCOMPARE(ReadAll(source + ".1.txt"), QByteArray("xa*\r\n"));
    QCOMPARE(ReadAll(source + ".0.txt"), Repeat("xa*\r\n", lines - 1));
  }

  void ClosingDuringAPassStopsIt() {
    WindowFixture fixture;
    TForm1& form = fixture.Open();
    const QString source = UseSource(fixture, Repeat("line\r\n", 2000));
    form.SpinEdit1->setValue(1);
    QTimer::singleShot(0, &form, [&] { form.close(); });

    form.MenuItem5->trigger();
    QVERIFY(fixture.dialogs.messages.isEmpty());
    QVERIFY(fixture.dialogs.errors.isEmpty());
    QVERIFY(!form.Program.passRunning);
    QVERIFY(!QFile::exists(source + ".0.txt"));  // the buffers were not written
    QVERIFY(ReadAll(fixture.Path("quillon.ini")).contains("SpinEdit1_Value=1\r\n"));
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
