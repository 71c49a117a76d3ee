// The main window driven through its actions and widgets: the design, the
// menu, the mask counter, the source dialog, the about box and real passes.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/about_box.h"
#include "app/memo_text.h"
#include "app/outcome_text.h"
#include "app_test_support.h"
#include "engine/pass/statistics_run.h"
#include "engine/write_failures.h"

namespace {

// Leaves the splitting to the program's MemoLines, so the tests carry no second rule for line
// ends.
QStringList Lines(const QPlainTextEdit& memo) {
  QStringList lines;
  for (const std::string& line : quillon::MemoLines(memo)) lines << QString::fromStdString(line);
  return lines;
}

// Builds sources of a known length in lines; zero times gives an empty array.
QByteArray Repeat(const QByteArray& line, int times) {
  QByteArray bytes;
  for (int i = 0; i < times; ++i) bytes += line;
  return bytes;
}

// A sample of three controls that stands for the inputs a pass locks while it runs and gives back
// at its end.
struct InputsState {
  bool edit1, button1, memo1;
};

InputsState Inputs(const DesignerControls& ui) {
  return {ui.Edit1->isEnabled(), ui.Button1->isEnabled(), ui.Memo1->isEnabled()};
}

}  // namespace

// Drives a window as a user would, through its actions and widgets, with FakeDialogs answering in
// place of modal boxes, so triggering a command returns when its pass is over. A pass handles
// events on this same thread while it runs; tests that must act in the middle queue a timer first
// and then start the pass. The tests of the message boxes use the real QtDialogs and answer them
// from a timer in the same way.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
 private slots:
  void FirstStartShowsTheDesign() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    QCOMPARE(form.windowTitle(), QStringLiteral("Quillon"));
    QCOMPARE(form.size(), QSize(407, 400));
    QCOMPARE(form.pos(), QPoint(239, 244));

    // Compared with their blanks, since some captions are padded with them.
    const std::pair<QLabel*, const char*> captions[] = {
        {ui.Label1, "Source File"},
        {ui.Label4, "Buffer Size (lines)"},
        {ui.Label9, "String Prepare Settings"},
        {ui.Label8, "Feedback Intensity (lines)"},
        {ui.Label5, "List of Masks:"},
        {ui.Label2, "                                          "},
        {ui.Label3, "Processed: "},
        {ui.LabelCurrentLine, "0"},
        {ui.Label6, "Average Speed (lines/second):"},
        {ui.Label7, "0          "},
    };
    for (const auto& [label, caption] : captions) QCOMPARE(label->text(), QString(caption));
    // Counts the blanks, because a wrong number would be hard to see in the literal above.
    QCOMPARE(ui.Label2->text().size(), 42);
    QCOMPARE(ui.Button1->text(), QStringLiteral("..."));

    QVERIFY(ui.Edit1->text().isEmpty());
    QCOMPARE(ui.Edit3->text(), QStringLiteral("/3010"));
    QCOMPARE(ui.Edit2->value(), 10000);
    QCOMPARE(ui.Edit2->minimum(), 1);
    QCOMPARE(ui.Edit2->maximum(), 1000000);
    QCOMPARE(ui.SpinEdit1->value(), 100);
    QCOMPARE(ui.SpinEdit1->minimum(), 1);
    QCOMPARE(ui.SpinEdit1->maximum(), 100000);

    // Checks the number of masks and three of them, the first, the tenth and the last, in place of
    // the whole list.
    const QStringList masks = Lines(*ui.Memo1);
    QCOMPARE(masks.size(), 30);
    QCOMPARE(masks.first(), QStringLiteral(".com/"));
    QCOMPARE(masks.at(9), QStringLiteral(".xxx/"));
    QCOMPARE(masks.last(), QStringLiteral(".kr/"));
    QVERIFY(ui.MemoFileNames->toPlainText().isEmpty());
    QCOMPARE(ui.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(ui.MemoFileNames->lineWrapMode(), QPlainTextEdit::NoWrap);

    // The check mark and the form's own answer are tested together, because the matching depends
    // on the second while the user sees the first.
    QVERIFY(ui.MenuItem16->isChecked() && form.UseSubstring());
    QVERIFY(!ui.MenuItem19->isChecked() && !form.UnicodeMode());
    QVERIFY(!ui.MenuItem23->isChecked());
    // The about box exists from the start as a hidden child of the window. The leading colons are
    // needed because this class has a slot of the same name, which hides the type.
    QVERIFY(!Child<::AboutBox>(form, "FormAbout")->isVisible());

    // Hints keep their wording, trailing blanks and spelling.
    QCOMPARE(ui.Edit1->toolTip(),
             QStringLiteral("Choose the file with strings that \nyou would like to process"));
    QVERIFY(ui.Memo1->toolTip().contains(
        QStringLiteral("\nNote that mask should normally inlcude *-symbol\n")));
    QVERIFY(ui.Edit3->toolTip().contains(QStringLiteral("\n3 - counter of occurances \n")));
    QVERIFY(ui.MemoFileNames->toolTip().endsWith(QStringLiteral("\nthe button \"...\"")));
    QVERIFY(ui.Button1->toolTip().contains(QStringLiteral("Operating System\n\nNote:")));
  }

  void TabOrderAndAnchors() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    // Focus and final geometry need a window that is really on the screen, so the test waits until
    // it is exposed.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QList<QWidget*> inputs = {ui.Edit1,         ui.Button1,   ui.Edit2, ui.Memo1,
                                    ui.MemoFileNames, ui.SpinEdit1, ui.Edit3};
    QList<QWidget*> order;
    // The focus chain holds other widgets too, so the walk collects just the seven inputs, at
    // their first appearance, and ends when it has them.
    for (QWidget* w = ui.Edit1; order.size() < inputs.size(); w = w->nextInFocusChain()) {
      if (inputs.contains(w) && !order.contains(w)) order << w;
    }
    QCOMPARE(order, inputs);
    // The Tab key itself walks that order, through the memos too.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    ui.Edit1->setFocus();
    const QString masks = ui.Memo1->toPlainText();
    // Starts with the second input, since the first already has the focus; six presses of Tab must
    // reach the remaining six in order.
    for (QWidget* expected : inputs.mid(1)) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), expected);
    }
    // A memo that took Tab as text would have gained a character here instead of passing the focus
    // on.
    QCOMPARE(ui.Memo1->toPlainText(), masks);
    QVERIFY(ui.MemoFileNames->toPlainText().isEmpty());

    // The places at the design size, kept so that the checks after the resize can be written as
    // differences.
    const QRect edit1 = ui.Edit1->geometry();
    const QRect button1 = ui.Button1->geometry();
    const QRect panel1 = ui.Panel1->geometry();
    const QRect label3 = ui.Label3->geometry();
    const QRect label7 = ui.Label7->geometry();
    const QRect edit3 = ui.Edit3->geometry();
    // The menu bar takes the upper 20 pixels of the 400, which leaves 380 for the controls.
    QCOMPARE(form.centralWidget()->geometry(), QRect(0, 20, 407, 380));  // below the menu bar
    QCOMPARE(label3.topLeft(), QPoint(8, 358));
    // The speed starts where nine digits fit before the right edge: at the
    // design's 364 or further left.
    QCOMPARE(label7.top(), 358);
    QVERIFY(label7.left() <= 364);
    QCOMPARE(panel1.size(), QSize(392, 257));
    QCOMPARE(edit1.topLeft(), QPoint(72, 8));
    QCOMPARE(panel1.topLeft(), QPoint(8, 96));
    QVERIFY(ui.MemoFileNames->width() <= 2);  // hidden behind the splitter at start

    // Growing by different amounts in the two directions, 100 and 50, shows which edge each
    // control follows.
    form.resize(form.width() + 100, form.height() + 50);
    // Waits for the new layout to arrive; the comparisons after it then read settled geometry.
    QTRY_COMPARE(ui.Edit1->width(), edit1.width() + 100);
    QCOMPARE(ui.Button1->geometry(), button1.translated(100, 0));
    // The panel keeps its upper left corner and stretches with both edges, whereas the controls
    // compared with translated() move without changing size.
    QCOMPARE(ui.Panel1->geometry(), panel1.adjusted(0, 0, 100, 50));
    QCOMPARE(ui.Label3->geometry(), label3.translated(0, 50));
    QCOMPARE(ui.Label7->geometry(), label7.translated(100, 50));
    // Edit3 hangs on the upper left corner, so resizing must leave it alone.
    QCOMPARE(ui.Edit3->geometry(), edit3);
  }

  // Shown, the window is active and keys go to the first control of the tab
  // order; showing it again keeps the control that had the focus.
  void ShownWindowTakesTheFocus() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), ui.Edit1);
    // Typed into whichever widget has the focus, so the text arrives in Edit1 just when the focus
    // is really there.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("/data/a.txt"));
    QCOMPARE(ui.Edit1->text(), QStringLiteral("/data/a.txt"));

    ui.Memo1->setFocus();
    form.hide();
    form.show();
    // Asks the form and not the application, because the window may not be active again so soon
    // after it is shown.
    QCOMPARE(form.focusWidget(), ui.Memo1);
  }

  void MenuMatchesTheDesign() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    struct Row {
      const char* name;
      const char* caption;  // "-": separator
      QKeySequence shortcut;
      int checked;  // -1: no check mark
    };
    // Listed in menu order, separators included, since the loop compares by position.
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
        {"MenuItemStopSeparator", "-", {}, -1},
        {"MenuItemStop", "Stop", QKeySequence(Qt::Key_Escape), -1},
        {"MenuItemResume", "Resume", QKeySequence(), -1},
    };
    QCOMPARE(ui.MenuItem1->title(), QStringLiteral("Menu"));
    const QList<QAction*> actions = ui.MenuItem1->actions();
    // Must come before the loop: a failed comparison leaves the test, so rows[i] cannot run past
    // the end of the table.
    QCOMPARE(actions.size(), int(std::size(rows)));
    for (int i = 0; i < actions.size(); ++i) {
      const Row& row = rows[i];
      QAction* action = actions[i];
      QCOMPARE(action->objectName(), QString(row.name));
      // The name must lead to this very action, as the tests and DesignerControls look items up by
      // it.
      QCOMPARE(form.findChild<QAction*>(row.name), action);
      // Only Stop waits for a pass, and Resume for a stopped one.
      QCOMPARE(action->isEnabled(),
               QByteArray(row.caption) != "Stop" && QByteArray(row.caption) != "Resume");
      // A separator has no caption, shortcut or check mark to compare.
      if (QByteArray(row.caption) == "-") {
        QVERIFY(action->isSeparator());
        continue;
      }
      QCOMPARE(action->text(), QString(row.caption));
      QCOMPARE(action->shortcut(), row.shortcut);
      // A value of -1 means that the item takes no check mark; 0 and 1 give its state at first
      // start.
      QCOMPARE(action->isCheckable(), row.checked >= 0);
      if (row.checked >= 0) QCOMPARE(action->isChecked(), row.checked == 1);
    }
  }

  void TogglesMirrorTheirCheckMarks() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    // Each toggle is triggered twice, so both directions are seen and both end where they began.
    ui.MenuItem16->trigger();
    ui.MenuItem19->trigger();
    QVERIFY(!ui.MenuItem16->isChecked() && !form.UseSubstring());
    QVERIFY(ui.MenuItem19->isChecked() && form.UnicodeMode());
    ui.MenuItem16->trigger();
    ui.MenuItem19->trigger();
    QVERIFY(ui.MenuItem16->isChecked() && form.UseSubstring());
    QVERIFY(!ui.MenuItem19->isChecked() && !form.UnicodeMode());
  }

  void MaskCounter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("red");
    // Gives n lines without a break at the end, so the expected count equals n.
    auto lines = [](int n) {
      QStringList list;
      for (int i = 0; i < n; ++i) list << QString::number(i);
      return list.join(u'\n');
    };
    // These two rows enclose the limit: 255 lines are still below the maximum, and 256, which
    // reaches it, already turns red.
    QTest::newRow("255 black") << lines(255) << 255 << false;
    QTest::newRow("256 red") << lines(256) << 256 << true;
    QTest::newRow("300 red") << lines(300) << 300 << true;
    // The break at the end closes line b and opens no third line, so the count is 2. In the next
    // row the two empty lines stand between others and do count, which gives 4.
    QTest::newRow("final break not counted") << QString("a\nb\n") << 2 << false;
    QTest::newRow("empty lines between count") << QString("a\n\n\nb") << 4 << false;
    QTest::newRow("empty") << QString() << 0 << false;
  }
  void MaskCounter() {
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(bool, red);
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    ui.Memo1->setPlainText(text + QStringLiteral("x"));  // make sure the text changes
    ui.Memo1->setPlainText(text);
    QCOMPARE(ui.Label2->text(), QStringLiteral("total %1 of maximum 256").arg(count));
    // Black is the text colour of the default theme; MaskCountUsesTheThemesTextColour covers a
    // theme with another one.
    QCOMPARE(ui.Label2->palette().color(QPalette::WindowText),
             red ? QColor(Qt::red) : QColor(Qt::black));
  }

  void MaskCounterRefreshesOnKeyDownBeforeTheKey() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    QCOMPARE(ui.Label2->text(), QString(42, u' '));  // nothing changed yet

    // Moves the cursor and changes no text, so the refresh can come from the key press alone. The
    // 30 are the masks of the design.
    QTest::keyClick(ui.Memo1, Qt::Key_Left);  // a key press alone refreshes
    QCOMPARE(ui.Label2->text(), QStringLiteral("total 30 of maximum 256"));

    ui.Memo1->setPlainText(QStringLiteral("x"));
    ui.Memo1->moveCursor(QTextCursor::End);
    ui.Memo1->blockSignals(true);  // hide the change events: only key-down refreshes remain
    // Return leaves "x" and a closing break, which still counts as one line. The press of Y counts
    // before its letter arrives, so the label says 1 although the memo then holds x and y. The End
    // key that follows finds both lines and says 2.
    QTest::keyClick(ui.Memo1, Qt::Key_Return);
    QTest::keyClick(ui.Memo1, Qt::Key_Y);
    QCOMPARE(Lines(*ui.Memo1), (QStringList{"x", "y"}));
    QCOMPARE(ui.Label2->text(), QStringLiteral("total 1 of maximum 256"));  // before the "y"
    QTest::keyClick(ui.Memo1, Qt::Key_End);
    QCOMPARE(ui.Label2->text(), QStringLiteral("total 2 of maximum 256"));
    // Gives the memo its signals back before the fixture is destroyed.
    ui.Memo1->blockSignals(false);
  }

  void SourceButtonRebuildsTheNames() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    ui.Edit1->setText(QStringLiteral("typed"));

    // The fake dialog has no answer yet and so acts as Cancel; the typed path must survive that.
    ui.Button1->click();  // cancelled at first use: nothing changes
    QCOMPARE(fixture.dialogs.openCalls.size(), size_t(1));
    QCOMPARE(fixture.dialogs.openCalls[0].title, QStringLiteral("Open existing file"));
    QCOMPARE(ui.Edit1->text(), QStringLiteral("typed"));
    QVERIFY(Lines(*ui.MemoFileNames).isEmpty());

    fixture.dialogs.openAnswer = QStringLiteral("/data/list.txt");
    ui.Button1->click();
    QCOMPARE(ui.Edit1->text(), QStringLiteral("/data/list.txt"));
    QStringList names = Lines(*ui.MemoFileNames);
    // Number 0 takes the lines that match no mask and numbers 1 to 256 belong to the masks, whose
    // maximum is 256; together that makes 257.
    QCOMPARE(names.size(), 257);
    QCOMPARE(names[0], QStringLiteral("/data/list.txt.0.txt"));
    QCOMPARE(names[7], QStringLiteral("/data/list.txt.7.txt"));
    QCOMPARE(names[256], QStringLiteral("/data/list.txt.256.txt"));
    // Widened, the list shows its first names.
    QCOMPARE(ui.MemoFileNames->textCursor().position(), 0);

    ui.Edit1->setText(QStringLiteral("/elsewhere/typed.txt"));
    ui.MemoFileNames->appendPlainText(QStringLiteral("my own name"));
    const QStringList typedNames = Lines(*ui.MemoFileNames);
    fixture.dialogs.openAnswer.reset();
    ui.Button1->click();  // cancelled later: the typed names stay too
    // The third dialog starts at the file chosen last, although Edit1 shows a typed path by now.
    // SourceDialogOpensInTheSourceFolder has the case of a typed path whose folder exists.
    QCOMPARE(fixture.dialogs.openCalls[2].directory, QStringLiteral("/data"));
    QCOMPARE(fixture.dialogs.openCalls[2].fileName, QStringLiteral("/data/list.txt"));
    QCOMPARE(ui.Edit1->text(), QStringLiteral("/elsewhere/typed.txt"));
    QCOMPARE(Lines(*ui.MemoFileNames), typedNames);
  }

  // Has the same name as the type it tests, so the type must be written with leading colons inside
  // this class.
  void AboutBox() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    ::AboutBox& about = *Child<::AboutBox>(form, "FormAbout");
    // These parts are found from the about box and not from the form, because the main window has
    // a Label8 of its own.
    QLabel* const picture = Child<QLabel>(about, "Image1");
    QLabel* const title = Child<QLabel>(about, "Label8");
    QWidget* const buttonPanel = Child<QWidget>(about, "PanelOK");
    QPushButton* const okButton = Child<QPushButton>(about, "ButtonOK");
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    // The height before the first showing; showing the box sets it to 280.
    QCOMPARE(about.size(), QSize(378, 311));
    const Qt::WindowFlags flags = about.windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
    QCOMPARE(about.palette().color(QPalette::Window), QColor(Qt::black));
    QCOMPARE(picture->pixmap().size(), QSize(400, 230));
    QCOMPARE(title->text(), QStringLiteral("Quillon v1.3"));
    QVERIFY(title->font().bold());
    QCOMPARE(title->font().pixelSize(), 17);
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(249, 249, 249));
    QCOMPARE(okButton->text(), QStringLiteral("OK"));
    QCOMPARE(okButton->geometry(), QRect(273, 8, 99, 25));

    // The same menu item shows and hides the box, so the second trigger below must close it.
    ui.MenuItem6->trigger();
    QVERIFY(about.isVisible());
    QVERIFY(!about.isModal());
    QCOMPARE(about.size(), QSize(378, 280));
    // The panel sits on the lower edge: with a height of 42 in a box of 280 it starts at 238.
    QCOMPARE(buttonPanel->geometry(), QRect(0, 280 - 42, 378, 42));
    ui.MenuItem6->trigger();
    QVERIFY(!about.isVisible());

    // Brings back the height from before the first showing, to prove that the box is sized again
    // on a later one.
    about.resize(378, 311);
    ui.MenuItem6->trigger();
    QCOMPARE(about.height(), 280);  // every showing
    okButton->click();
    QVERIFY(!about.isVisible());
    ui.MenuItem6->trigger();
    QTest::keyClick(&about, Qt::Key_Escape);
    QVERIFY(!about.isVisible());
  }

  void SplitPassWritesTheTargets() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    // Mixes the three line endings CR LF, LF and CR. They split the text into the four records xa,
    // yb, zz and ab, and the targets below get CR LF throughout.
    const QString source = ChooseSource(fixture, "xa\r\nyb\nzz\rab\r\n");
    // Mask a belongs to target 1 and mask b to target 2. The record ab matches both, and in this
    // method it goes to both; zz matches neither and goes to target 0.
    ui.Memo1->setPlainText(QStringLiteral("a\nb"));
    std::vector<InputsState> atCompletion;
    // Samples the inputs while the completion message is up. They must still be locked then and
    // come back once it has been answered.
    fixture.dialogs.onMessage = [&](const QString&) { atCompletion.push_back(Inputs(ui)); };

    ui.MenuItem4->trigger();  // Split by Masks - Many
    QCOMPARE(fixture.dialogs.messages, QStringList{"Job is done :)\r\n4 records processed"});
    QVERIFY(fixture.dialogs.errors.isEmpty());
    QCOMPARE(atCompletion.size(), size_t(1));
    QVERIFY(!atCompletion[0].edit1 && !atCompletion[0].button1 && !atCompletion[0].memo1);
    const InputsState after = Inputs(ui);
    QVERIFY(after.edit1 && after.button1 && after.memo1);
    QCOMPARE(ui.LabelCurrentLine->text(), QStringLiteral("4"));
    QCOMPARE(ReadAll(source + ".0.txt"), QByteArray("zz\r\n"));
    QCOMPARE(ReadAll(source + ".1.txt"), QByteArray("xa\r\nab\r\n"));
    QCOMPARE(ReadAll(source + ".2.txt"), QByteArray("yb\r\nab\r\n"));
    QVERIFY(!QFile::exists(fixture.Path("quillon.log")));  // the log is off
    // The box offers the folder the output went to.
    QCOMPARE(fixture.dialogs.outcomeFolders, QStringList{QFileInfo(source).absolutePath()});

    ui.MenuItem23->trigger();
    ui.MenuItem8->trigger();  // Split by Masks - Single: first match only
    // The second pass adds to the file of the first, which held yb and ab. With the first match
    // deciding, ab now goes to target 1 alone, so just yb is added.
    QCOMPARE(ReadAll(source + ".2.txt"), QByteArray("yb\r\nab\r\nyb\r\n"));
    const QList<QByteArray> log = ReadAll(fixture.Path("quillon.log")).split('\n');
    // Splitting at the line feeds leaves an empty piece after the last one, hence three pieces for
    // two lines.
    QCOMPARE(log.size(), 3);  // two lines, each ended by CR LF
    // Compares the end of the line, since something else stands before this text in the log. The
    // CR belongs to the line end, whose LF was taken by the split.
    QVERIFY(log[0].endsWith(": Start processing: " + source.toUtf8() + " [method=2]\r"));
    QVERIFY(log[1].endsWith(": Complete processing: " + source.toUtf8() +
                            " [total records processed=4]\r"));
  }

  // Lines that cannot be written are not passed off as success: the completion
  // message sums them up under a warning icon, the files go to the details.
  void UnwritableTargetsAreNamedInTheCompletionMessage() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    const QString source = ChooseSource(fixture, "a\r\nb\r\n");
    // The folder of this name is not created, so opening a target in it must fail.
    const QString missing = fixture.Path(QStringLiteral("missing/0.txt"));
    ui.MemoFileNames->setPlainText(missing + u'\n' + fixture.Path(QStringLiteral("missing/1.txt")));
    // A folder in the report's place cannot be opened as a file, so writing the report fails while
    // its parent folder is fine.
    QVERIFY(QDir(fixture.dir.path()).mkdir(QStringLiteral("source.txt.stata.method3.txt")));

    // The second answer stays unused, as the count of questions below confirms.
    fixture.dialogs.answers = {0, 0};  // Run Anyway, for the folder and for the report
    ui.MenuItem9->trigger();           // Split by Black and White: all to 0, a missing folder
    ui.MenuItem12->trigger();          // its statistics: the report path is a folder
    QCOMPARE(fixture.dialogs.questions.size(), size_t(1));  // the report's folder is fine
    QCOMPARE(fixture.dialogs.messages.size(), 2);
    // Both lines match none of the masks and go to target 0, so two lines are lost but just one
    // file is named.
    QCOMPARE(fixture.dialogs.messages[0],
             "Job is done :)\r\n2 records processed\r\n\r\n2 lines could not be written to 1 "
             "file (No such file or directory).");
    QCOMPARE(fixture.dialogs.outcomes[0].details,
             "In " + fixture.Path(QStringLiteral("missing")) +
                 " (No such file or directory):\r\n    0.txt: 2 lines");
    QVERIFY(fixture.dialogs.outcomes[0].warning);
    QVERIFY(fixture.dialogs.messages[1].startsWith(
        "Job is done :)\r\n2 records processed\r\n\r\nThe report could not be written to "));
    QVERIFY(fixture.dialogs.outcomes[1].warning);
    QVERIFY(fixture.dialogs.errors.isEmpty());
    // The pass must report the missing folder, not create it.
    QVERIFY(!QFile::exists(fixture.Path(QStringLiteral("missing"))));
  }

  // The box of a pass that lost lines to every target keeps within the screen,
  // with its file list shown too; Esc closes it.
  void LostLinesBoxFitsTheScreen() {
    // Loses 3 lines in each of 257 targets, which makes the 771 records in the text below. All
    // share one folder and one reason, so the details need a single heading.
    quillon::WriteFailures failures;
    for (int k = 0; k < 257; ++k) {
      failures.AddLostLines(k, "/read-only/folder/source.txt." + std::to_string(k) + ".txt", 3,
                            "Permission denied");
    }
    quillon::Outcome outcome;
    outcome.text = QStringLiteral("Job is done :)\r\n771 records processed\r\n\r\n") +
                   QString::fromStdString(quillon::FailureSummary(failures));
    outcome.details = QString::fromStdString(quillon::FailureDetails(failures));
    outcome.warning = true;
    outcome.folder = QStringLiteral("/read-only/folder");
    quillon::QtDialogs dialogs(nullptr);
    const int screenHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    QList<int> heights;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Has to be queued before ShowOutcome, which does not return while the box is open. The timer
    // then fires inside the box's own event loop and finds it as the active modal widget.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      icon = box->icon();
      heights << box->frameGeometry().height();
      // The button is looked up by role and label, since there is no pointer to it at hand. The
      // role keeps out OK and other buttons that end the box.
      for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::ActionRole &&
            button->text().contains(QStringLiteral("Details"))) {
          button->click();  // shows the list
        }
      }
      // Lets the box take its new size before it is measured again.
      QApplication::processEvents();
      heights << box->frameGeometry().height();
      QTest::keyClick(box, Qt::Key_Escape);
    });
    dialogs.ShowOutcome(outcome);  // returns once Esc has closed it
    QCOMPARE(icon, QMessageBox::Warning);
    // Fails too when the timer left early, as nothing or a single height would then have been
    // noted.
    QCOMPARE(heights.size(), 2);
    for (const int height : heights)
      QVERIFY2(height <= screenHeight, qPrintable(QString::number(height)));
    // The heading and the 257 files make 258 rows, and these are joined by 257 breaks.
    QVERIFY(outcome.details.count(QStringLiteral("\r\n")) == 257);  // one heading, 257 files
  }

  // The real message boxes show their text as plain text, CR LF as a line break.
  void MessageBoxesShowPlainText_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The pass texts use CR LF, but the label must get a bare LF.
    QTest::newRow("completion") << false << QStringLiteral("Job is done :)\r\n5 records processed")
                                << QStringLiteral("Job is done :)\n5 records processed");
    // Error texts can repeat what the user typed. The tags must appear as characters and not make
    // the 8 bold.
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
    // Starts with a value the test does not expect, so a timer that never reached the label makes
    // the comparison fail.
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      // The object name that QMessageBox gives to the label with its main text.
      auto* textLabel = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      QVERIFY(textLabel);
      label = textLabel->text();
      format = textLabel->textFormat();
      // Closes the box, which lets the blocked Show call below return.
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

  // The box at the end of a pass offers "Open Folder" beside OK, and Enter
  // still means OK; without a folder it is the plain box.
  void OutcomeBoxOffersTheFolder() {
    quillon::QtDialogs dialogs(nullptr);
    // The first round has a folder to offer; the empty string of the second stands for a pass
    // without one.
    for (const QString& folder : {QDir::tempPath(), QString()}) {
      QStringList buttons;
      QString defaultButton;
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        // The ampersand marks a keyboard shortcut and can differ between platforms, so it is
        // removed before comparing.
        for (QAbstractButton* button : box->buttons()) buttons << button->text().remove(u'&');
        if (box->defaultButton() != nullptr) defaultButton = box->defaultButton()->text();
        // Presses whichever button Enter stands for; the box has to close by it, or ShowOutcome
        // would not return.
        QTest::keyClick(box, Qt::Key_Return);
      });
      quillon::Outcome outcome;
      outcome.text = QStringLiteral("Job is done :)\r\n1 records processed");
      outcome.folder = folder;
      dialogs.ShowOutcome(outcome);
      // The order of the buttons depends on the platform, so they are sorted before the
      // comparison.
      buttons.sort();
      QCOMPARE(buttons, folder.isEmpty() ? QStringList{"OK"} : QStringList({"OK", "Open Folder"}));
      // The plain box need not name a default button, so this is checked just for the box with a
      // folder.
      if (!folder.isEmpty()) QCOMPARE(defaultButton.remove(u'&'), QStringLiteral("OK"));
    }
  }

  // A source path typed by hand, the names never generated: the pass is
  // refused with what to do, and nothing is written.
  void PassWithoutTargetNamesIsRefused() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    const QString source = fixture.Path(QStringLiteral("typed.txt"));
    WriteAll(source, "a\r\n");
    // Setting the text alone does not generate names, so the list of targets stays empty and
    // already target 0 has none.
    ui.Edit1->setText(source);
    ui.MenuItem4->trigger();
    QCOMPARE(fixture.dialogs.errors.size(), 1);
    QVERIFY(
        fixture.dialogs.errors[0].startsWith(QStringLiteral("Target 0 has no output file name")));
    QVERIFY(fixture.dialogs.errors[0].endsWith(QStringLiteral(
        "Choose the source file with \"...\" to generate the names, or type them.")));
    QVERIFY(fixture.dialogs.messages.isEmpty());
    // The source is the one file in the folder, so the refused pass left no target, report or log
    // there.
    QCOMPARE(QDir(fixture.dir.path()).entryList(QDir::Files), QStringList{"typed.txt"});
    const InputsState after = Inputs(ui);
    QVERIFY(after.edit1 && after.button1 && after.memo1);
  }

  // At the default size both numbers show nine digits uncut, and the row's
  // labels do not overlap.
  void BottomRowShowsNineDigits() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    form.show();
    const DesignerControls ui(form);
    QCOMPARE(form.size(), QSize(407, 400));
    // Sets the numbers directly, which spares a pass long enough to reach nine digits.
    form.ShowLineCount(999999999);
    form.ShowSpeed(999999999);
    const QWidget* area = ui.Label7->parentWidget();
    for (QLabel* label : {ui.LabelCurrentLine, ui.Label7}) {
      const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
      // Two different cuts are excluded: the text running over the edge of the window, and the
      // text being wider than its own label.
      QVERIFY2(label->x() + textWidth <= area->width(), qPrintable(label->objectName()));
      QVERIFY(textWidth <= label->width());
    }
    // Measures a string of nine nines instead of the label's text, so the check does not depend on
    // how the number is shown.
    QVERIFY(ui.LabelCurrentLine->x() +
                ui.LabelCurrentLine->fontMetrics().horizontalAdvance(QStringLiteral("999999999")) <=
            ui.Label6->x());
    QVERIFY(ui.Label6->x() + ui.Label6->fontMetrics().horizontalAdvance(ui.Label6->text()) <=
            ui.Label7->x());
  }

  // At its minimum size no control of the window overlaps another (labels
  // taken at the size of their text).
  void NoControlsOverlapAtTheMinimumSize() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.minimumSize().width() > 0 && form.minimumSize().height() > 0);
    form.resize(form.minimumSize());
    QApplication::processEvents();
    // Fills in the widest numbers the row is meant for, so the overlap check meets its hardest
    // case.
    form.ShowLineCount(999999999);
    form.ShowSpeed(999999999);
    QList<QWidget*> shown;
    // Takes direct children only; the parts of a panel or memo lie inside their parent and would
    // count as overlapping it.
    for (QWidget* child :
         form.centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const bool inside = child->x() < form.centralWidget()->width();  // Label8, SpinEdit1: not
      if (child->isVisibleTo(&form) && inside) shown << child;
    }
    // Guards the loop below, which would pass without checking anything if the list came out empty
    // or too short.
    QVERIFY(shown.size() >= 14);
    // A label can be wider than its caption, and some captions are padded with blanks, so a label
    // counts with the size of its trimmed text and other widgets with their geometry.
    const auto area = [](const QWidget* widget) {
      const auto* label = qobject_cast<const QLabel*>(widget);
      if (label == nullptr) return widget->geometry();
      const QFontMetrics metrics = label->fontMetrics();
      return QRect(label->pos(),
                   QSize(metrics.horizontalAdvance(label->text().trimmed()), metrics.height()));
    };
    for (qsizetype i = 0; i < shown.size(); ++i) {
      // Starting behind i compares each pair once and no widget with itself.
      for (qsizetype j = i + 1; j < shown.size(); ++j) {
        QVERIFY2(!area(shown[i]).intersects(area(shown[j])),
                 qPrintable(shown[i]->objectName() + " / " + shown[j]->objectName()));
      }
    }
  }

  // A window that would stand out of the screen (its design place, a large
  // restored size) opens inside it.
  void WindowOpensInsideTheScreen() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const QRect available = form.screen()->availableGeometry();
    // Placed 100 pixels from the lower right corner and made 300 pixels larger than the screen, so
    // both position and size need correcting when the window is shown.
    form.move(available.right() - 100, available.bottom() - 100);
    form.resize(available.width() + 300, available.height() + 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    // Uses the geometry with the frame, since the title bar must be reachable too.
    QVERIFY2(available.contains(form.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(form.x())
                            .arg(form.y())
                            .arg(form.frameGeometry().width())
                            .arg(form.frameGeometry().height())));
  }

  // The mask count is written in the theme's text colour, light on a dark
  // theme, and red at the maximum.
  void MaskCountUsesTheThemesTextColour() {
    // The palette belongs to the application, not to this window, so it has to be put back for the
    // tests that follow.
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    // Set before the window is opened, so the window is built under the dark theme.
    QApplication::setPalette(dark);
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    ui.Memo1->setPlainText(QStringLiteral("a\nb"));
    const QColor normal = ui.Label2->palette().color(QPalette::WindowText);
    // Restored before the comparison: a failing QCOMPARE leaves the function at once and would
    // otherwise leave the dark palette in place.
    QApplication::setPalette(saved);
    QCOMPARE(normal, QColor(230, 230, 230));
  }

  // The Part's message stays; the path and the reason go below it.
  void MissingSourceIsReported() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    const QString missing = fixture.Path(QStringLiteral("nothing.txt"));
    ui.Edit1->setText(missing);
    // A split and a statistics command are both tried on the missing file, because their messages
    // differ by one word, "chosen file" against "the chosen file".
    ui.MenuItem5->trigger();
    ui.MenuItem10->trigger();
    // A path that exists but is a folder must be refused too, with a reason of its own.
    ui.Edit1->setText(fixture.dir.path());
    ui.MenuItem5->trigger();
    QCOMPARE(fixture.dialogs.messages.size(), 3);
    QCOMPARE(fixture.dialogs.messages[0],
             QStringLiteral("There is a problem with chosen file, please choose another one."));
    QCOMPARE(fixture.dialogs.messages[1],
             QStringLiteral("There is a problem with the chosen file, please choose another one."));
    QCOMPARE(fixture.dialogs.problemDetails,
             QStringList({missing + ": does not exist", missing + ": does not exist",
                          fixture.dir.path() + ": is a folder"}));
    QVERIFY(fixture.dialogs.errors.isEmpty());
    // A pass that was refused must not leave the inputs locked.
    const InputsState after = Inputs(ui);
    QVERIFY(after.edit1 && after.button1 && after.memo1);
  }

  void StatisticsCommandAppendsItsReport() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    const QString source = ChooseSource(fixture, "a.com/x\r\nb.net/y\r\nzzz\r\n");
    ui.MenuItem12->trigger();  // Black and White (stata)
    QVERIFY(fixture.dialogs.errors.isEmpty());
    QCOMPARE(fixture.dialogs.messages.size(), 1);
    const QString report = source + ".stata.method3.txt";
    // Kept as the pattern for the second run, which must add the very same bytes.
    const QByteArray first = ReadAll(report);
    QVERIFY(!first.isEmpty());
    QVERIFY(!QFile::exists(source + ".0.txt"));  // counted, not written
    // The box names the report and offers its folder.
    QCOMPARE(fixture.dialogs.outcomes[0].informative, "The report was appended to " + report);
    QCOMPARE(fixture.dialogs.outcomeFolders, QStringList{QFileInfo(report).absolutePath()});

    // A second report, appended without a question, starts on a row of its own.
    ui.MenuItem12->trigger();
    QVERIFY(fixture.dialogs.questions.empty());
    // Between the two reports stands one CR LF. The equality also means that a report depends on
    // the source and the settings and carries nothing that changes from run to run, such as a
    // time.
    QCOMPARE(ReadAll(report), first + "\r\n" + first);
  }

  // Each command row of the menu starts the pass of its own method, as a
  // split or as statistics: the log names the method (and statistics), and only
  // a statistics pass writes the report instead of targets.
  void EveryCommandRowRunsItsOwnPass_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("statistics");
    const struct {
      const char* item;
      int method;
      bool statistics;
    } rows[] = {
        {"MenuItem4", 1, false},  {"MenuItem8", 2, false},  {"MenuItem9", 3, false},
        {"MenuItem5", 0, false},  {"MenuItem18", 7, false}, {"MenuItem20", 5, false},
        {"MenuItem21", 6, false}, {"MenuItem10", 1, true},  {"MenuItem11", 2, true},
        {"MenuItem12", 3, true},
    };
    // The item's name serves as the row name, so a failure says which menu item it was.
    for (const auto& row : rows) {
      QTest::newRow(row.item) << QString(row.item) << row.method << row.statistics;
    }
  }
  void EveryCommandRowRunsItsOwnPass() {
    QFETCH(QString, item);
    QFETCH(int, method);
    QFETCH(bool, statistics);
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    const QString source = ChooseSource(fixture, "a.com/x\r\n");
    ui.MenuItem23->trigger();  // the log names the method
    // Looked up by name, because the item is known just as text from the row.
    Child<QAction>(form, item.toLatin1().constData())->trigger();
    QVERIFY(fixture.dialogs.errors.isEmpty());
    QCOMPARE(fixture.dialogs.messages.size(), 1);
    const QByteArray log = ReadAll(fixture.Path("quillon.log"));
    // The closing bracket is part of the pattern, so a split cannot pass for statistics or the
    // reverse.
    QVERIFY(log.contains(" [method=" + QByteArray::number(method) +
                         (statistics ? " stata]\r\n" : "]\r\n")));
    // Method 6 is the one that asks for a length. The fake dialog cancels it, and the pass still
    // runs with the default.
    QCOMPARE(fixture.dialogs.inputCalls.size(), size_t(method == 6 ? 1 : 0));
    const QString report = source + ".stata.method" + QString::number(method) + ".txt";
    QCOMPARE(QFile::exists(report), statistics);
    bool anyTarget = false;
    // Includes 256, as there are 257 names. One existing target is enough, since the line goes to
    // different targets depending on the method.
    for (int k = 0; k <= 256; ++k)
      anyTarget |= QFile::exists(source + u'.' + QString::number(k) + ".txt");
    QCOMPARE(anyTarget, !statistics);
  }

  void HashLengthDialog() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    const QString source = ChooseSource(fixture, "abc\r\n");

    // The fake dialog has no answer set, which means Cancel. The pass goes on with the suggested 8
    // instead of being called off.
    ui.MenuItem21->trigger();  // Cancel: the default "8"
    QCOMPARE(fixture.dialogs.inputCalls.size(), size_t(1));
    QCOMPARE(fixture.dialogs.inputCalls[0].caption, QStringLiteral("Quillon Hashing Algorithm"));
    QCOMPARE(fixture.dialogs.inputCalls[0].prompt,
             QStringLiteral("Desired length of final hash (64 max)"));
    QCOMPARE(fixture.dialogs.inputCalls[0].text, QStringLiteral("8"));
    // The hash is made of two halves, so a length of 8 gives 4 here and the 64 further down gives
    // 32.
    QCOMPARE(form.saltedHashHalfLength(), 4);
    const QByteArray hashed = ReadAll(source + ".1.txt");
    // Eight characters of hash and the CR LF.
    QCOMPARE(hashed.size(), 8 + 2);
    // The MD5 of "abc" begins with 9001, which fills the first half of four characters.
    QVERIFY(hashed.startsWith("9001"));  // the line's own digest comes first

    fixture.dialogs.inputAnswer = QStringLiteral("abc");
    // Passes add to existing targets, so the old file must go before the test can show that the
    // refused run wrote nothing.
    QFile::remove(source + ".1.txt");
    ui.MenuItem21->trigger();
    QCOMPARE(fixture.dialogs.errors, QStringList{"\"abc\" is an invalid integer"});
    // The refused input leaves the length from the run before.
    QCOMPARE(form.saltedHashHalfLength(), 4);
    QVERIFY(!QFile::exists(source + ".1.txt"));
    QCOMPARE(fixture.dialogs.messages.size(), 1);  // only the first run completed

    fixture.dialogs.inputAnswer = QStringLiteral("64");
    ui.MenuItem21->trigger();
    QCOMPARE(form.saltedHashHalfLength(), 32);
    // The file was removed above and the refused run did not make it again, so its size is that of
    // this one line, 64 characters and CR LF.
    QCOMPARE(ReadAll(source + ".1.txt").size(), 64 + 2);
  }

  void CommandErrorIsShownAndTheWindowGoesOn() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    const QString source = ChooseSource(fixture, "a/b/c\r\n");
    ui.Edit3->setText(QStringLiteral("/x"));  // not a prepare setting
    // Starts as true, the value that fails, so the check also notices when no error was shown.
    bool progressShownAtError = true;
    fixture.dialogs.onError = [&](const QString&) {
      // The window itself is not shown in this test, so isVisible() would be false in any case;
      // isVisibleTo() tells whether the display would be seen with the window.
      progressShownAtError = Child<QWidget>(form, "ProgressDisplay")->isVisibleTo(&form);
    };
    ui.MenuItem18->trigger();
    QVERIFY(!progressShownAtError);  // the pass shows its end before its error
    QCOMPARE(fixture.dialogs.errors.size(), 1);
    QVERIFY(!fixture.dialogs.errors[0].isEmpty());
    QVERIFY(fixture.dialogs.messages.isEmpty());
    const InputsState after = Inputs(ui);
    QVERIFY(after.edit1 && after.button1 && after.memo1);

    ui.MenuItem20->trigger();  // the next command works as usual
    QCOMPARE(fixture.dialogs.messages.size(), 1);
    // An MD5 in hexadecimal has 32 digits, followed by CR LF.
    QCOMPARE(ReadAll(source + ".1.txt").size(), 32 + 2);
  }

  // Events run inside the pass: a toggle given there changes the matching of
  // the remaining lines, and a second pass command does nothing.
  void ToggleDuringAPassChangesTheMatching() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    const int lines = 1000;
    const QString source = ChooseSource(fixture, Repeat("xa*\r\n", lines));
    // As a substring, "a*" with its literal star occurs in "xa*" and the line matches. As a
    // wildcard it asks for an a at the start, and the line begins with x, so after the toggle it
    // goes to target 0.
    ui.Memo1->setPlainText(QStringLiteral("a*"));
    // Gives a feedback point after each line. With a larger step the timer would run later and
    // more lines would match the old way.
    ui.SpinEdit1->setValue(1);
    InputsState during{true, true, true};
    // Queued before the pass starts, it waits until the pass handles events for the first time.
    QTimer::singleShot(0, &form, [&] {  // runs at the first feedback point, after line 1
      during = Inputs(ui);
      ui.MenuItem16->trigger();  // substring test -> wildcard test
      // Must be ignored while a pass is running; the single completion message below proves that
      // no second one took place.
      ui.MenuItem4->trigger();
    });

    ui.MenuItem4->trigger();
    QVERIFY(!during.edit1 && !during.button1 && !during.memo1);
    QCOMPARE(fixture.dialogs.messages.size(), 1);
    QVERIFY(fixture.dialogs.errors.isEmpty());
    // The one line read before the toggle is here; the other 999 were tested as wildcards and went
    // to target 0.
    QCOMPARE(ReadAll(source + ".1.txt"), QByteArray("xa*\r\n"));
    QCOMPARE(ReadAll(source + ".0.txt"), Repeat("xa*\r\n", lines - 1));
  }

  // Esc during a pass: the pass ends at that feedback point with what it read
  // written, says so, and the inputs come back; Stop is enabled only meanwhile.
  void EscDuringAPassStopsItWithWhatItRead() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    // The window has to be on the screen, because Esc reaches Stop as a keyboard shortcut of this
    // window.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const DesignerControls ui(form);
    const int lines = 200000;
    const QString source = ChooseSource(fixture, Repeat("line\r\n", lines));
    // With feedback every 1000 lines of 200000, the first chance to stop comes early and leaves
    // most of the source unread.
    ui.SpinEdit1->setValue(1000);
    ui.MenuItem23->trigger();  // the log on
    QAction* const stop = Child<QAction>(form, "MenuItemStop");
    bool stopEnabledDuring = false;
    QTimer::singleShot(0, &form, [&] {  // the first feedback point, after line 1000
      stopEnabledDuring = stop->isEnabled();
      QTest::keyClick(&form, Qt::Key_Escape);
    });

    ui.MenuItem9->trigger();  // Split by Black and White
    QVERIFY(stopEnabledDuring);
    QVERIFY(!stop->isEnabled());
    QCOMPARE(form.windowTitle(), QStringLiteral("Quillon"));
    // The count is exact: the stop takes effect at the feedback point where the key arrived,
    // without reading a further block.
    QCOMPARE(fixture.dialogs.messages, QStringList{"Job stopped\r\n1000 records processed"});
    QVERIFY(fixture.dialogs.errors.isEmpty());
    // What was read before the stop is written in full, so the message and the file agree.
    QCOMPARE(ReadAll(source + ".0.txt"), Repeat("line\r\n", 1000));
    const InputsState after = Inputs(ui);
    QVERIFY(after.edit1 && after.button1 && after.memo1);
    QVERIFY(ReadAll(fixture.Path("quillon.log"))
                .contains(": Stopped processing: " + source.toUtf8() +
                          " [total records processed=1000]\r\n"));

    // The next pass is not stopped by the last one's Esc.
    fixture.dialogs.messages.clear();
    // Runs to the end over the same source, which shows that the stop request was cleared.
    ui.MenuItem9->trigger();
    QCOMPARE(fixture.dialogs.messages,
             QStringList{"Job is done :)\r\n" + QString::number(lines) + " records processed"});
  }

  // The title and the bar show the share read from the source's bytes.
  void TitleShowsThePercentageDuringAPass() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    const QString source = ChooseSource(fixture, Repeat("line\r\n", 1000));
    // Shows a share and a time directly, without a pass: 187 seconds are 3 minutes and 7 seconds,
    // and the seconds are padded to two digits.
    form.ShowProgress(37, 187);
    QCOMPARE(form.windowTitle(), QStringLiteral("37% - Quillon"));
    QCOMPARE(Child<QProgressBar>(form, "ProgressBar")->value(), 37);
    QCOMPARE(Child<QLabel>(form, "TimeLeftLabel")->text(), QStringLiteral("3m 07s left"));

    // In a real pass: stopped as soon as the title shows how far it has come.
    ChooseSource(fixture, Repeat("line\r\n", 5'000'000));
    // The source chosen above has 5 million lines of 6 bytes, about 30 MB, so there is time for a
    // percentage to appear before the end.
    ui.SpinEdit1->setValue(1000);
    QString titleDuring;
    int barDuring = -1;
    bool displayShown = false;
    // A repeating timer, unlike the single shots in other tests, because the percentage need not
    // be there at the first feedback point.
    QTimer watch;
    connect(&watch, &QTimer::timeout, &form, [&] {
      if (!form.windowTitle().contains(u'%')) return;
      // Title, bar and visibility are read in the same call, before the stop, so they belong to
      // the same moment of the pass.
      titleDuring = form.windowTitle();
      barDuring = Child<QProgressBar>(form, "ProgressBar")->value();
      displayShown = Child<QWidget>(form, "ProgressDisplay")->isVisibleTo(&form);
      Child<QAction>(form, "MenuItemStop")->trigger();
      // Ends the polling, so the noted values are not overwritten by a later call.
      watch.stop();
    });
    watch.start(0);
    ui.MenuItem9->trigger();
    // Checked first, since the comparisons below mean nothing if the timer never saw a percentage.
    QVERIFY2(!titleDuring.isEmpty(), "the pass ended before its title showed a percentage");
    QCOMPARE(titleDuring, QString::number(barDuring) + QStringLiteral("% - Quillon"));
    QVERIFY(barDuring >= 0 && barDuring < 100);
    QVERIFY(displayShown);
    QVERIFY(fixture.dialogs.messages.last().startsWith(QStringLiteral("Job stopped\r\n")));
    // The share has to leave the title when the pass ends, also when it was stopped.
    QCOMPARE(form.windowTitle(), QStringLiteral("Quillon"));
    QVERIFY(!Child<QWidget>(form, "ProgressDisplay")->isVisibleTo(&form));
  }

  // A file dropped on the window is the source, as if chosen with "...";
  // anything else is refused with a message.
  void DroppedFileBecomesTheSource() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    const QString source = fixture.Path(QStringLiteral("dropped.txt"));
    WriteAll(source, "a\r\n");
    // As the window system delivers it: onto the mask list, or beside the controls.
    QWidget* target = ui.Memo1->viewport();
    // Sends the events itself, in the order of a real drag: first the enter, then the drop. It
    // captures target by reference, so pointing target at the form below redirects later drops.
    const auto drop = [&](const QList<QUrl>& urls) {
      QMimeData data;
      data.setUrls(urls);
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &enter);
      QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &event);
    };

    drop({QUrl::fromLocalFile(source)});
    QCOMPARE(fixture.dialogs.messages, QStringList());
    QCOMPARE(ui.Edit1->text(), source);
    const QStringList names = Lines(*ui.MemoFileNames);
    QCOMPARE(names.size(), 257);
    QCOMPARE(names[0], source + ".0.txt");
    QCOMPARE(names[256], source + ".256.txt");
    // A text widget would take a dropped URL as text of its own; the path must not end up among
    // the masks.
    QVERIFY(!Lines(*ui.Memo1).join(u'\n').contains(source));  // not dropped in as text
    // Emptied, so that the next comparison can be met by the second drop alone.
    ui.Edit1->clear();
    target = &form;
    drop({QUrl::fromLocalFile(source)});
    QCOMPARE(ui.Edit1->text(), source);

    // A folder, two files at once, and an address that is not a local file. Each is refused with
    // one message, and the source stays as it was.
    const QList<QList<QUrl>> refused = {
        {QUrl::fromLocalFile(fixture.dir.path())},
        {QUrl::fromLocalFile(source), QUrl::fromLocalFile(source)},
        {QUrl(QStringLiteral("https://example.org/x.txt"))},
    };
    for (const QList<QUrl>& urls : refused) drop(urls);
    QCOMPARE(fixture.dialogs.messages.size(), refused.size());
    QCOMPARE(ui.Edit1->text(), source);

    // During a pass a drop changes nothing.
    fixture.dialogs.messages.clear();
    const QString other = fixture.Path(QStringLiteral("other.txt"));
    WriteAll(other, "b\r\n");
    // Makes the pass handle events after the first line, so the timer queued next gets its turn
    // although the source has just one line.
    ui.SpinEdit1->setValue(1);
    QTimer::singleShot(0, &form, [&] { drop({QUrl::fromLocalFile(other)}); });
    ui.MenuItem9->trigger();
    QCOMPARE(fixture.dialogs.messages.size(), 2);  // the refusal, then the completion
    // The refused file must not replace the source, even though it exists and could be opened.
    QCOMPARE(ui.Edit1->text(), source);
  }

  // The dialog of "..." opens where the shown source is.
  void SourceDialogOpensInTheSourceFolder() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    const DesignerControls ui(form);
    // The file itself does not exist, but its folder does, and the folder is enough for the dialog
    // to start in.
    ui.Edit1->setText(fixture.Path(QStringLiteral("typed.txt")));
    ui.Button1->click();
    QCOMPARE(fixture.dialogs.openCalls.size(), size_t(1));
    // Compared as QDir objects, so a different spelling of the same folder does not matter.
    QCOMPARE(QDir(fixture.dialogs.openCalls[0].directory), QDir(fixture.dir.path()));
  }

  // The about box does not block the main window, also not its keys.
  void MainWindowKeysWorkFromTheAboutBox() {
    WindowFixture fixture;
    MainWindow& form = fixture.Open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const DesignerControls ui(form);
    const QString source = ChooseSource(fixture, "xa\r\n");
    ::AboutBox& about = *Child<::AboutBox>(form, "FormAbout");
    ui.MenuItem6->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // Keys go to the active window, so the about box must be in front before they are sent.
    about.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&about));

    QTest::keyClick(&about, Qt::Key_F2, Qt::ShiftModifier);    // statistics
    QTest::keyClick(&about, Qt::Key_F2, Qt::ControlModifier);  // a toggle
    QTest::keyClick(&about, Qt::Key_F2);
    // The statistics pass and the split report their end, while the toggle between them shows no
    // message.
    QCOMPARE(fixture.dialogs.messages.size(), 2);
    QVERIFY(!ui.MenuItem16->isChecked());
    // Holds the line xa, which none of the default masks matches.
    QVERIFY(QFile::exists(source + ".0.txt"));
    QVERIFY(QFile::exists(QString::fromStdString(
        quillon::ReportPath(source.toStdString(), quillon::SplitMethod::MasksMany))));
    // F1 is the shortcut of the About item, which hides the box when it is visible.
    QTest::keyClick(&about, Qt::Key_F1);
    QVERIFY(!about.isVisible());
  }
};

// Creates the QApplication that widgets, palettes and message boxes need.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
