// The design of the main window: controls, their places, initial contents,
// hints, tab order and the menu. Each control and menu item is created here
// under its designer name, its objectName, which the state file's keys and the
// tests use.
#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <utility>

#include "app/anchored_area.h"
#include "app/main_window.h"
#include "app/utf8_text.h"
#include "engine/command_table.h"
#include "engine/pass_defaults.h"

namespace {

using quillon::AnchoredArea;

constexpr QSize kDesignClientSize(407, 380);
constexpr QSize kDesignWindowSize(407, 400);
constexpr QPoint kDesignPosition(239, 244);
constexpr int kLabelHeight = 17;

// The default masks, one a line.
QString DefaultMaskText() {
  QStringList masks;
  for (std::string_view mask : quillon::kDefaultMasks) masks << quillon::FromUtf8(mask);
  return masks.join(u'\n');
}

// The bottom row: "Processed: " at 8, the counter at 80, then the speed's
// caption and the speed at the right edge. Both numbers get room for nine
// digits, so the speed's pair starts further left than the design's 200 and
// 364 when the font needs it (the design left 43 pixels for the speed).
constexpr int kCounterLeft = 80;
constexpr int kRowGap = 4;

int NineDigitsWidth(const QFontMetrics& metrics) {
  return metrics.horizontalAdvance(QStringLiteral("999999999")) + 2;
}

struct SpeedPlaces {
  int captionLeft;
  int speedLeft;
  int speedWidth;
};

SpeedPlaces SpeedPlacesFor(const QFontMetrics& metrics) {
  const int digits = NineDigitsWidth(metrics);
  const int speedLeft = std::min(364, kDesignClientSize.width() - kRowGap - digits);
  const int caption = metrics.horizontalAdvance(QStringLiteral("Average Speed (lines/second):"));
  return {std::min(200, speedLeft - kRowGap - caption), speedLeft,
          std::max(100, kDesignClientSize.width() - speedLeft)};
}

// The smallest window at which no control overlaps another: the fixed
// controls of the second row keep their room, the bottom row's counter and
// speed caption keep apart, and the memos keep a few lines.
constexpr int kRightMargin = 8;
constexpr int kSecondRowRight = 389;  // the right edge of Edit3
constexpr int kPanelDesignHeight = 257;
constexpr int kPanelMinimumHeight = 60;

QSize MinimumWindowSize(const QFontMetrics& metrics) {
  const int bottomRowSlack =
      SpeedPlacesFor(metrics).captionLeft - (kCounterLeft + NineDigitsWidth(metrics) + kRowGap);
  const int width = std::max(kSecondRowRight + kRightMargin,
                             kDesignWindowSize.width() - std::max(0, bottomRowSlack));
  return {width, kDesignWindowSize.height() - kPanelDesignHeight + kPanelMinimumHeight};
}

bool BottomRowFits(const QFontMetrics& metrics) {
  return kCounterLeft + NineDigitsWidth(metrics) + kRowGap <= SpeedPlacesFor(metrics).captionLeft;
}

// The design was laid out for a compact font. Shrinks the given font until
// every caption fits the room its design leaves before the next control.
QFont CompactFont(QFont font) {
  const std::pair<const char*, int> captions[] = {
      {"Source File", 62},
      {"Buffer Size (lines)", 91},
      {"String Prepare Settings", 125},
      {"Feedback Intensity (lines)", 134},
      {"Processed: ", 70},
      {"Average Speed (lines/second):", 162},
  };
  constexpr double kSmallest = 6.0;
  for (;;) {
    const QFontMetrics metrics(font);
    const bool fits =
        std::all_of(std::begin(captions), std::end(captions),
                    [&](const auto& c) {
                      return metrics.horizontalAdvance(QString::fromLatin1(c.first)) <= c.second;
                    }) &&
        BottomRowFits(metrics);
    if (fits || font.pointSizeF() <= kSmallest) return font;
    font.setPointSizeF(std::max(font.pointSizeF() - 0.25, kSmallest));
  }
}

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A label at its design place; width 0 means as wide as its caption.
QLabel* MakeLabel(AnchoredArea* area, const char* name, const QString& caption, QPoint at,
                  int width = 0, int anchors = AnchoredArea::kLeft | AnchoredArea::kTop) {
  QLabel* label = Named(new QLabel(caption, area), name);
  const int w = width > 0 ? width : label->sizeHint().width();
  area->Place(label, QRect(at, QSize(w, kLabelHeight)), anchors);
  return label;
}

QSpinBox* MakeSpinEdit(const char* name, int minimum, int maximum, int value) {
  QSpinBox* spin = Named(new QSpinBox, name);
  spin->setRange(minimum, maximum);
  spin->setValue(value);
  return spin;
}

QPlainTextEdit* MakeMemo(const char* name) {
  QPlainTextEdit* memo = Named(new QPlainTextEdit, name);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setTabChangesFocus(true);  // Tab walks the tab order; masks hold no tab typed by accident
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return memo;
}

QAction* AddSeparator(QMenu& menu, QObject* owner, const char* name) {
  auto* separator = Named(new QAction(owner), name);
  separator->setSeparator(true);
  menu.addAction(separator);
  return separator;
}

QAction* AddItem(QMenu& menu, QObject* owner, const char* name, const QString& caption,
                 const QKeySequence& shortcut) {
  auto* action = Named(new QAction(caption, owner), name);
  action->setShortcut(shortcut);
  menu.addAction(action);
  return action;
}

QAction* AddToggle(QMenu& menu, QObject* owner, const char* name, const QString& caption,
                   const QKeySequence& shortcut, bool checked) {
  QAction* toggle = AddItem(menu, owner, name, caption, shortcut);
  toggle->setCheckable(true);
  toggle->setChecked(checked);
  return toggle;
}

}  // namespace

void MainWindow::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Quillon"));
  if (font().pointSizeF() > 0) setFont(CompactFont(font()));
  auto* area = new AnchoredArea(kDesignClientSize, this);
  setCentralWidget(area);
  constexpr int kLT = AnchoredArea::kLeft | AnchoredArea::kTop;
  constexpr int kLB = AnchoredArea::kLeft | AnchoredArea::kBottom;
  constexpr int kRB = AnchoredArea::kRight | AnchoredArea::kBottom;

  MakeLabel(area, "Label1", QStringLiteral("Source File"), {8, 15});
  sourcePathEdit_ = Named(new QLineEdit(area), "Edit1");
  area->Place(sourcePathEdit_, {72, 8, 295, 23}, kLT | AnchoredArea::kRight);
  chooseSourceButton_ = Named(new QPushButton(QStringLiteral("..."), area), "Button1");
  area->Place(chooseSourceButton_, {367, 8, 29, 23}, AnchoredArea::kTop | AnchoredArea::kRight);

  MakeLabel(area, "Label4", QStringLiteral("Buffer Size (lines)"), {8, 48});
  bufferSizeEdit_ = MakeSpinEdit("Edit2", 1, 1000000, quillon::kDefaultBufferSize);
  bufferSizeEdit_->setParent(area);
  area->Place(bufferSizeEdit_, {101, 43, 70, 23});
  MakeLabel(area, "Label9", QStringLiteral("String Prepare Settings"), {192, 48});
  prepareSettingEdit_ =
      Named(new QLineEdit(quillon::FromUtf8(quillon::kDefaultPrepareSetting), area), "Edit3");
  area->Place(prepareSettingEdit_, {319, 43, 70, 23});
  MakeLabel(area, "Label8", QStringLiteral("Feedback Intensity (lines)"), {424, 48});
  feedbackIntervalEdit_ = MakeSpinEdit("SpinEdit1", 1, 100000, quillon::kDefaultFeedbackInterval);
  feedbackIntervalEdit_->setParent(area);
  area->Place(feedbackIntervalEdit_, {560, 43, 70, 23});

  MakeLabel(area, "Label5", QStringLiteral("List of Masks:"), {8, 80});
  maskCountLabel_ = MakeLabel(area, "Label2", QString(42, u' '), {88, 80}, 300);

  auto* panel = Named(new QFrame(area), "Panel1");
  area->Place(panel, {8, 96, 392, 257}, kLT | AnchoredArea::kRight | AnchoredArea::kBottom);
  auto* splitter = Named(new QSplitter(Qt::Horizontal, panel), "Splitter1");
  splitter->setHandleWidth(2);
  splitter->setChildrenCollapsible(false);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(splitter);
  maskListMemo_ = MakeMemo("Memo1");
  maskListMemo_->setPlainText(DefaultMaskText());
  targetNamesMemo_ = MakeMemo("MemoFileNames");
  targetNamesMemo_->setMinimumWidth(1);  // practically hidden until the splitter is dragged
  splitter->addWidget(maskListMemo_);
  splitter->addWidget(targetNamesMemo_);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setSizes({392 - 2 - 1, 1});

  MakeLabel(area, "Label3", QStringLiteral("Processed: "), {8, 358}, 0, kLB);
  lineCountLabel_ = MakeLabel(area, "LabelCurrentLine", QStringLiteral("0"), {80, 358}, 110, kLB);
  const SpeedPlaces speed = SpeedPlacesFor(QFontMetrics(font()));
  MakeLabel(area, "Label6", QStringLiteral("Average Speed (lines/second):"),
            {speed.captionLeft, 358}, 0, kRB);
  speedLabel_ = MakeLabel(area, "Label7", QStringLiteral("0") + QString(10, u' '),
                          {speed.speedLeft, 358}, speed.speedWidth, kRB);

  sourcePathEdit_->setToolTip(
      QStringLiteral("Choose the file with strings that \nyou would like to process"));
  chooseSourceButton_->setToolTip(QStringLiteral(
      "Press this button to choose Source File with\nFile Open Dialog provided by Operating "
      "System\n\nNote: Pressing this button will regenerate the\nList of File Names where results "
      "will be saved"));
  lineCountLabel_->setToolTip(QStringLiteral("Counter for processed number of lines"));
  bufferSizeEdit_->setToolTip(QStringLiteral(
      "Write data to file only after entered \nnumber of lines is collected in buffer"));
  maskListMemo_->setToolTip(QStringLiteral(
      "List of Masks or Sub-strings\nNote that mask should normally inlcude *-symbol\nWhile "
      "sub-strings may contain any characters\nProcessing Masks is normally slower."));
  targetNamesMemo_->setToolTip(QStringLiteral(
      "This is a list of FileNames that will be created\nEach file corresponds to the Mask or "
      "Sub-String\nYou can enter your own custom file names.\n\nNote, the list will be "
      "automatically regenerated\nevery time you choose different Source File using\nthe button "
      "\"...\""));
  feedbackIntervalEdit_->setToolTip(
      QStringLiteral("Update statistics of the interface only after \nentered number of lines has "
                     "been processed"));
  prepareSettingEdit_->setToolTip(QStringLiteral(
      "/ - character to search for\n3 - counter of occurances \n0 - search from (0-start/1-end)\n1 "
      "- return data (0-before character/1-after )\n0 - include symbol (0-not/1-include)"));

  setTabOrder(sourcePathEdit_, chooseSourceButton_);
  setTabOrder(chooseSourceButton_, bufferSizeEdit_);
  setTabOrder(bufferSizeEdit_, maskListMemo_);
  setTabOrder(maskListMemo_, targetNamesMemo_);
  setTabOrder(targetNamesMemo_, feedbackIntervalEdit_);
  setTabOrder(feedbackIntervalEdit_, prepareSettingEdit_);

  sourceDialog_.title = QStringLiteral("Open existing file");
  move(kDesignPosition);
  resize(kDesignWindowSize);
  setMinimumSize(MinimumWindowSize(QFontMetrics(font())));
}

// The menu "Menu": About, the split commands, the statistics commands, the
// three toggles and Exit, with separators between the groups. The command rows
// come from the command table, in its order.
void MainWindow::CreateMenu() {
  menuBar()->setObjectName(QStringLiteral("MainMenu1"));
  // The bar takes what the window's height leaves above the design client area,
  // so the bottom-anchored controls sit at their design places.
  menuBar()->setFixedHeight(kDesignWindowSize.height() - kDesignClientSize.height());
  QMenu& menu = *Named(menuBar()->addMenu(QStringLiteral("Menu")), "MenuItem1");
  menu.menuAction()->setObjectName(QStringLiteral("MenuItem1"));

  aboutAction_ = AddItem(menu, this, "MenuItem6", QStringLiteral("About"), Qt::Key_F1);
  connect(aboutAction_, &QAction::triggered, this, &MainWindow::ToggleAboutBox);
  AddSeparator(menu, this, "MenuItem13");
  AddCommandRows(menu, quillon::PassKind::Split);
  AddSeparator(menu, this, "MenuItem15");
  AddCommandRows(menu, quillon::PassKind::Statistics);
  AddSeparator(menu, this, "MenuItem25");
  unicodeModeAction_ = AddToggle(menu, this, "MenuItem19", QStringLiteral("Unicode mode"),
                                 Qt::CTRL | Qt::Key_F1, false);
  useSubstringAction_ =
      AddToggle(menu, this, "MenuItem16", QStringLiteral("Use SubString not Mask"),
                Qt::CTRL | Qt::Key_F2, true);
  applicationLogAction_ =
      AddToggle(menu, this, "MenuItem23", QStringLiteral("Enable Application Log"),
                Qt::CTRL | Qt::Key_F3, false);
  AddSeparator(menu, this, "MenuItem14");
  QAction* exitAction =
      AddItem(menu, this, "MenuItem3", QStringLiteral("Exit (Halt)"), Qt::Key_F10);
  connect(exitAction, &QAction::triggered, this, &MainWindow::ExitNow);
  // Added below the design's items, so that theirs keep their places.
  AddSeparator(menu, this, "MenuItemStopSeparator");
  stopAction_ = AddItem(menu, this, "MenuItemStop", QStringLiteral("Stop"), Qt::Key_Escape);
  stopAction_->setEnabled(false);
  connect(stopAction_, &QAction::triggered, this, &MainWindow::StopPass);
  resumeAction_ = AddItem(menu, this, "MenuItemResume", QStringLiteral("Resume"), QKeySequence());
  resumeAction_->setEnabled(false);
  connect(resumeAction_, &QAction::triggered, this, &MainWindow::ResumeStoppedPass);
}

// The progress of a pass sits in the free band at the right of the menu bar,
// where it covers and moves no control.
void MainWindow::CreateProgressDisplay() {
  progressDisplay_ = Named(new QWidget(menuBar()), "ProgressDisplay");
  auto* layout = new QHBoxLayout(progressDisplay_);
  layout->setContentsMargins(0, 2, 4, 2);
  layout->setSpacing(6);
  progressBar_ = Named(new QProgressBar(progressDisplay_), "ProgressBar");
  progressBar_->setRange(0, 100);
  progressBar_->setFixedWidth(110);
  progressBar_->setTextVisible(true);
  timeLeftLabel_ = Named(new QLabel(progressDisplay_), "TimeLeftLabel");
  // As wide as the longest text from the start: the bar's corner keeps its
  // size, so the text never runs over the bar or out of the window.
  timeLeftLabel_->setFixedWidth(
      timeLeftLabel_->fontMetrics().horizontalAdvance(QStringLiteral("9999h 59m left")) + 2);
  layout->addWidget(progressBar_);
  layout->addWidget(timeLeftLabel_);
  menuBar()->setCornerWidget(progressDisplay_, Qt::TopRightCorner);
  progressDisplay_->hide();
}

void MainWindow::AddCommandRows(QMenu& menu, quillon::PassKind kind) {
  for (const quillon::Command& command : quillon::Commands()) {
    if (command.kind != kind) continue;
    const QByteArray name(command.menuObjectName.data(),
                          static_cast<qsizetype>(command.menuObjectName.size()));
    QAction* action =
        AddItem(menu, this, name.constData(), quillon::FromUtf8(command.menuCaption),
                QKeySequence(quillon::FromUtf8(command.shortcut), QKeySequence::PortableText));
    // The table lives as long as the program, so the row may keep its command.
    connect(action, &QAction::triggered, this, [this, &command] { RunPassCommand(command); });
  }
}
