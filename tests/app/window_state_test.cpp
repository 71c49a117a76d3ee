// The window state through the real main window: what a close writes, what
// the next start shows, and the hand-edited files it must cope with.
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>

#include "app/memo_text.h"
#include "app_test_support.h"

namespace {

// Builds the mask list a fresh window saves: a Count line, then Item0=.com/ up to Item29=.kr/,
// each ended by CRLF. The 30 in the Count line and in the loop is written by hand, so both must
// change together with the array, or the loop reads past its end or leaves masks out.
QByteArray DefaultMaskItems() {
  const char* masks[] = {".com/", ".net/", ".org/", ".info/", ".gov/", ".edu/", ".mil/", ".biz/",
                         ".co/",  ".xxx/", ".tv/",  ".ru/",   ".ua/",  ".by/",  ".cz/",  ".bg/",
                         ".sk/",  ".kz/",  ".es/",  ".de/",   ".fr/",  ".uk/",  ".eu/",  ".pl/",
                         ".ca/",  ".ch/",  ".cn/",  ".jp/",   ".it/",  ".kr/"};
  QByteArray items = "Count=30\r\n";
  for (int i = 0; i < 30; ++i) items += "Item" + QByteArray::number(i) + "=" + masks[i] + "\r\n";
  return items;
}

// Goes through MemoLines instead of splitting the text, so a newline at the very end adds no empty
// last line, while empty lines in between are kept and compared.
QStringList Lines(const QPlainTextEdit& memo) {
  QStringList lines;
  for (const std::string& line : quillon::MemoLines(memo)) lines << QString::fromStdString(line);
  return lines;
}

}  // namespace

// Each test gets its own fixture and so its own quillon.ini, which is the only channel between one
// window and the next. Tests either write that file before Open and look at the controls, or close
// a window and look at the bytes. Qt Test runs a slot once for each row of the slot with the same
// name plus _data.
class WindowStateTest : public QObject {
  Q_OBJECT

 private slots:
  // Compares the whole file, so key order, blank line and CRLF all count. The names list is empty
  // at this point and therefore has no section at all; a new setting that is saved by default has
  // to be added here.
  void FirstCloseWritesTheLayout() {
    WindowFixture fixture;
    fixture.Open().close();
    QCOMPARE(ReadAll(fixture.Path("quillon.ini")),
             "[Settings]\r\n"
             "Edit1_Text=\r\n"
             "Edit3_Text=/3010\r\n"
             "Form1_Height=400\r\n"
             "MenuItem16_Checked=1\r\n"
             "MenuItem19_Checked=0\r\n"
             "SpinEdit1_Value=100\r\n"
             "Form1_Width=407\r\n"
             "\r\n"
             "[Settings.Memo1_Lines]\r\n" +
                 DefaultMaskItems());
  }

  // Each value is moved away from its default, since a value left at the default would pass even
  // if it were never saved. The log mark and the buffer size are changed for the opposite reason:
  // to show that they do not come back.
  void EverythingPersistedComesBack() {
    WindowFixture fixture;
    MainWindow& first = fixture.Open();
    const DesignerControls firstUi(first);
    firstUi.Edit1->setText(QStringLiteral("  /data/list.txt \t"));
    firstUi.Edit3->setText(QStringLiteral(" :2110"));  // a blank as the search character
    // Eight lines that a careless reader would damage: outer blanks, an empty line, a line of
    // blanks only, both kinds of quotes, tabs, and a bare pair of quotes.
    firstUi.Memo1->setPlainText(
        QStringLiteral("  abc \n\n   \n\"quoted\"\n'single'\n\ttab\t\n\"\"\n\" .com/\"\n"));
    firstUi.MemoFileNames->setPlainText(QStringLiteral("/out/a.txt\n/out/b.txt"));
    // Triggering toggles the mark: MenuItem16 starts checked and ends unchecked, MenuItem19 the
    // other way round.
    firstUi.MenuItem16->trigger();
    firstUi.MenuItem19->trigger();
    firstUi.MenuItem23->trigger();
    firstUi.SpinEdit1->setValue(777);
    firstUi.Edit2->setValue(55);
    first.resize(640, 480);

    // No close() comes before this, so the test relies on Reopen to get the first window's state
    // saved. From here on only the second window is used.
    MainWindow& second = fixture.Reopen();
    const DesignerControls secondUi(second);
    // Texts and lines come back exactly as typed, blanks and quotes included.
    QCOMPARE(secondUi.Edit1->text(), QStringLiteral("  /data/list.txt \t"));
    QCOMPARE(secondUi.Edit3->text(), QStringLiteral(" :2110"));
    QCOMPARE(Lines(*secondUi.Memo1), (QStringList{"  abc ", "", "   ", "\"quoted\"", "'single'",
                                                  "\ttab\t", "\"\"", "\" .com/\""}));
    QCOMPARE(Lines(*secondUi.MemoFileNames), (QStringList{"/out/a.txt", "/out/b.txt"}));
    QVERIFY(!secondUi.MenuItem16->isChecked());
    QVERIFY(secondUi.MenuItem19->isChecked());
    QVERIFY(!second.UseSubstring());  // the flags follow the restored marks
    QVERIFY(second.UnicodeMode());
    QVERIFY(!secondUi.MenuItem23->isChecked());  // the log is off at every start
    QCOMPARE(secondUi.Edit2->value(), 10000);    // the buffer size is not kept
    QCOMPARE(secondUi.SpinEdit1->value(), 777);
    QCOMPARE(second.size(), QSize(640, 480));
    QVERIFY(fixture.dialogs.errors.isEmpty());
  }

  // Needs three windows. The first puts a names section into the file, so that its absence after
  // the second close proves removal and not merely that it was never written. The third finds
  // neither section and falls back to the design: 30 masks and no names.
  void EmptiedListsComeBackAsDesigned() {
    WindowFixture fixture;
    MainWindow& first = fixture.Open();
    const DesignerControls firstUi(first);
    firstUi.MemoFileNames->setPlainText(QStringLiteral("x.0.txt"));
    first.close();
    QVERIFY(ReadAll(fixture.Path("quillon.ini")).contains("[Settings.MemoFileNames_Lines]"));

    MainWindow& second = fixture.Reopen();
    const DesignerControls secondUi(second);  // the names list came back; now empty both
    secondUi.Memo1->clear();
    secondUi.MemoFileNames->clear();
    second.close();
    const QByteArray text = ReadAll(fixture.Path("quillon.ini"));
    QVERIFY(!text.contains("Memo1_Lines"));
    QVERIFY(!text.contains("MemoFileNames_Lines"));

    MainWindow& third = fixture.Open();
    const DesignerControls thirdUi(third);
    QCOMPARE(Lines(*thirdUi.Memo1).size(), 30);
    QCOMPARE(Lines(*thirdUi.Memo1).first(), QStringLiteral(".com/"));
    QVERIFY(thirdUi.MemoFileNames->toPlainText().isEmpty());
  }

  // A row names only the keys it changes; the other columns hold the defaults 100, checked and 407
  // by 400. The feedback value is read first and then moved into 1 to 100000, so text that is no
  // whole number reads as 0 and ends at 1, while a number too large ends at 100000.
  void HandEditedValues_data() {
    QTest::addColumn<QByteArray>("settings");  // lines of [Settings]
    QTest::addColumn<int>("spinEdit1");
    QTest::addColumn<bool>("menuItem16");
    QTest::addColumn<QSize>("size");
    QTest::newRow("feedback 0 moves to 1")
        << QByteArray("SpinEdit1_Value=0") << 1 << true << QSize(407, 400);
    QTest::newRow("feedback above the range moves to 100000")
        << QByteArray("SpinEdit1_Value=250000") << 100000 << true << QSize(407, 400);
    QTest::newRow("a word unchecks")
        << QByteArray("MenuItem16_Checked=yes") << 100 << false << QSize(407, 400);
    QTest::newRow("a word as feedback reads 0, moved to 1")
        << QByteArray("SpinEdit1_Value=many") << 1 << true << QSize(407, 400);
    QTest::newRow("feedback beyond 32 bits moves to 100000")
        << QByteArray("SpinEdit1_Value=99999999999") << 100000 << true << QSize(407, 400);
    QTest::newRow("feedback below -2^31 moves to 1")
        << QByteArray("SpinEdit1_Value=-99999999999") << 1 << true << QSize(407, 400);
    QTest::newRow("a plus sign is allowed")
        << QByteArray("SpinEdit1_Value=+5") << 5 << true << QSize(407, 400);
    QTest::newRow("hexadecimal is not a whole number")
        << QByteArray("SpinEdit1_Value=0x10") << 1 << true << QSize(407, 400);
    // Nothing before the point is used: 5.0 gives 1 and not 5, and 1.0 leaves the item unchecked.
    QTest::newRow("a fraction is not a whole number")
        << QByteArray("SpinEdit1_Value=5.0\r\nMenuItem16_Checked=1.0") << 1 << false
        << QSize(407, 400);
    QTest::newRow("other letter case, blanks and quotes")
        << QByteArray("spinedit1_VALUE = \"250\"\r\nFORM1_width=500\r\nform1_height='300'") << 250
        << true << QSize(500, 300);
  }
  void HandEditedValues() {
    QFETCH(QByteArray, settings);
    QFETCH(int, spinEdit1);
    QFETCH(bool, menuItem16);
    QFETCH(QSize, size);
    WindowFixture fixture;
    // The section name is in capitals for every row, so each one also depends on section names
    // matching in any letter case.
    WriteAll(fixture.Path("quillon.ini"), "[SETTINGS]\r\n" + settings + "\r\n");
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    QCOMPARE(ui.SpinEdit1->value(), spinEdit1);
    QCOMPARE(ui.MenuItem16->isChecked(), menuItem16);
    QCOMPARE(form.UseSubstring(), menuItem16);
    QCOMPARE(form.size(), size);
  }

  // An empty masks column stands for the 30 designed masks. Count decides the length: with Count=4
  // and only Item0 and Item2 present, the gaps at 1 and 3 become empty lines.
  void HandEditedLists_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QStringList>("masks");
    QTest::newRow("count larger than items")
        << QByteArray("[Settings.Memo1_Lines]\nCount=4\nItem0=a\nItem2=c\n")
        << QStringList{"a", "", "c", ""};
    QTest::newRow("other letter case")
        << QByteArray("[settings.MEMO1_LINES]\ncount=2\nITEM0=x\nitem1=y\n")
        << QStringList{"x", "y"};
    QTest::newRow("count not a number keeps the design")
        << QByteArray("[Settings.Memo1_Lines]\nCount=two\nItem0=x\n") << QStringList{};
    // Plain items lose outer blanks and one pair of quotes here, yet EverythingPersistedComesBack
    // expects saved lines to keep theirs, so a change to the reading or the writing of items must
    // satisfy both tests.
    QTest::newRow("quotes and blanks of an older file are read as before")
        << QByteArray("[Settings.Memo1_Lines]\nCount=3\nItem0=\"abc\"\nItem1=  x  \nItem2='y'\n")
        << QStringList{"abc", "x", "y"};
    QTest::newRow("count 0 keeps the design")
        << QByteArray("[Settings.Memo1_Lines]\nCount=0\nItem0=x\n") << QStringList{};
  }
  void HandEditedLists() {
    QFETCH(QByteArray, section);
    QFETCH(QStringList, masks);
    WindowFixture fixture;
    WriteAll(fixture.Path("quillon.ini"), section);
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    if (masks.isEmpty()) {
      QCOMPARE(Lines(*ui.Memo1).size(), 30);
    } else {
      QCOMPARE(Lines(*ui.Memo1), masks);
    }
  }

  // Comments and the unrelated Tools section stay in place while Edit1_Text is replaced where it
  // stood. A section nested below a list's own name counts as part of that list and goes when the
  // list is rewritten.
  void ForeignSectionsAndCommentsSurvive() {
    WindowFixture fixture;
    WriteAll(fixture.Path("quillon.ini"),
             "; my notes\r\n[Tools]\r\nEditor=vi\r\n\r\n[Settings]\r\n; about the path\r\n"
             "Edit1_Text=/old\r\n[Settings.Memo1_Lines]\r\nCount=1\r\nItem0=m\r\n"
             "[Settings.Memo1_Lines.Extra]\r\nX=1\r\n");
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    QCOMPARE(ui.Edit1->text(), QStringLiteral("/old"));
    ui.Edit1->setText(QStringLiteral("/new"));
    form.close();
    const QByteArray text = ReadAll(fixture.Path("quillon.ini"));
    QVERIFY(
        text.startsWith("; my notes\r\n\r\n[Tools]\r\nEditor=vi\r\n\r\n[Settings]\r\n"
                        "; about the path\r\nEdit1_Text=/new\r\n"));
    QVERIFY(text.endsWith("\r\n\r\n[Settings.Memo1_Lines]\r\nCount=1\r\nItem0=m\r\n"));
    QVERIFY(!text.contains("Extra"));
  }

  void UnreadableFileIsReportedAndNeverOverwritten() {
    WindowFixture fixture;
    // A folder under the file's name makes reading fail whatever rights the user running the test
    // has.
    QVERIFY(QDir(fixture.dir.path()).mkdir("quillon.ini"));
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    QCOMPARE(fixture.dialogs.errors.size(), 1);
    QVERIFY(fixture.dialogs.errors.first().contains(fixture.Path("quillon.ini")));
    QCOMPARE(Lines(*ui.Memo1).size(), 30);
    QCOMPARE(ui.Edit3->text(), QStringLiteral("/3010"));
    form.close();
    QVERIFY(QFileInfo(fixture.Path("quillon.ini")).isDir());
    // An empty folder shows that the close left no partly written file inside it either.
    QVERIFY(QDir(fixture.Path("quillon.ini")).isEmpty());
  }

  void SavesOnceWhicheverWayTheWindowGoes() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    ui.Edit1->setText(QStringLiteral("/first"));
    ui.MenuItem3->trigger();  // the exit command: saves, then ends with 1
    // The fixture records the exit code and the process goes on, which is what lets the test edit
    // the window and close it after the exit command.
    QCOMPARE(fixture.exitCodes, std::vector<int>{1});
    QVERIFY(ReadAll(fixture.Path("quillon.ini")).contains("Edit1_Text=/first\r\n"));
    ui.Edit1->setText(QStringLiteral("/second"));
    form.close();  // teardown after the exit command saves nothing more
    QVERIFY(ReadAll(fixture.Path("quillon.ini")).contains("Edit1_Text=/first\r\n"));
    QCOMPARE(Child<QLineEdit>(fixture.Open(), "Edit1")->text(), QStringLiteral("/first"));
  }

  // Builds the window by hand because the ini path must lie in a folder that is never created. A
  // missing file is no error at the start, unlike the unreadable one above, and the failed save at
  // the close shows no box.
  void UnwritableFolderLosesTheStateSilently() {
    QTemporaryDir dir;
    // Declared before the window, which is given its address, so that it is destroyed after it.
    FakeDialogs dialogs;
    const QString iniPath = dir.filePath(QStringLiteral("gone/quillon.ini"));
    MainWindow form(
        {iniPath.toStdString(), dir.filePath("quillon.log").toStdString(), &dialogs, [](int) {}});
    form.close();
    QVERIFY(!QFileInfo::exists(iniPath));
    QVERIFY(dialogs.errors.isEmpty());
  }
};

QTEST_MAIN(WindowStateTest)
#include "window_state_test.moc"
