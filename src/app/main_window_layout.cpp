// The design of the main window: controls, their places, initial contents,
// hints, tab order and the menu.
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
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <algorithm>
#include <iterator>
#include <utility>

#include "app/anchored_area.h"
#include "app/unit1.h"

namespace {

using quillon::AnchoredArea;

constexpr QSize kDesignClientSize(407, 380);
constexpr QSize kDesignWindowSize(407, 400);
constexpr QPoint kDesignPosition(239, 244);
constexpr int kLabelHeight = 17;

const char* const kDefaultMasks =
    ".com/\n.net/\n.org/\n.info/\n.gov/\n.edu/\n.mil/\n.biz/\n.co/\n.xxx/\n"
    ".tv/\n.ru/\n.ua/\n.by/\n.cz/\n.bg/\n.sk/\n.kz/\n.es/\n.de/\n"
    ".fr/\n.uk/\n.eu/\n.pl/\n.ca/\n.ch/\n.cn/\n.jp/\n.it/\n.kr/";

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
    const bool fits = std::all_of(std::begin(captions), std::end(captions), [&](const auto& c) {
      return metrics.horizontalAdvance(QString::fromLatin1(c.first)) <= c.second;
    });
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

}  // namespace

void TForm1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Quillon"));
  if (font().pointSizeF() > 0) setFont(CompactFont(font()));
  auto* area = new AnchoredArea(kDesignClientSize, this);
  setCentralWidget(area);
  constexpr int kLT = AnchoredArea::kLeft | AnchoredArea::kTop;
  constexpr int kLB = AnchoredArea::kLeft | AnchoredArea::kBottom;
  constexpr int kRB = AnchoredArea::kRight | AnchoredArea::kBottom;

  Label1 = MakeLabel(area, "Label1", QStringLiteral("Source File"), {8, 15});
  Edit1 = Named(new QLineEdit(area), "Edit1");
  area->Place(Edit1, {72, 8, 295, 23}, kLT | AnchoredArea::kRight);
  Button1 = Named(new QPushButton(QStringLiteral("..."), area), "Button1");
  area->Place(Button1, {367, 8, 29, 23}, AnchoredArea::kTop | AnchoredArea::kRight);

  Label4 = MakeLabel(area, "Label4", QStringLiteral("Buffer Size (lines)"), {8, 48});
  Edit2 = MakeSpinEdit("Edit2", 1, 1000000, 10000);
  Edit2->setParent(area);
  area->Place(Edit2, {101, 43, 70, 23});
  Label9 = MakeLabel(area, "Label9", QStringLiteral("String Prepare Settings"), {192, 48});
  Edit3 = Named(new QLineEdit(QStringLiteral("/3010"), area), "Edit3");
  area->Place(Edit3, {319, 43, 70, 23});
  Label8 = MakeLabel(area, "Label8", QStringLiteral("Feedback Intensity (lines)"), {424, 48});
  SpinEdit1 = MakeSpinEdit("SpinEdit1", 1, 100000, 100);
  SpinEdit1->setParent(area);
  area->Place(SpinEdit1, {560, 43, 70, 23});

  Label5 = MakeLabel(area, "Label5", QStringLiteral("List of Masks:"), {8, 80});
  Label2 = MakeLabel(area, "Label2", QString(42, u' '), {88, 80}, 300);

  Panel1 = Named(new QFrame(area), "Panel1");
  area->Place(Panel1, {8, 96, 392, 257}, kLT | AnchoredArea::kRight | AnchoredArea::kBottom);
  Splitter1 = Named(new QSplitter(Qt::Horizontal, Panel1), "Splitter1");
  Splitter1->setHandleWidth(2);
  Splitter1->setChildrenCollapsible(false);
  auto* panelLayout = new QHBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(Splitter1);
  Memo1 = MakeMemo("Memo1");
  Memo1->setPlainText(QString::fromLatin1(kDefaultMasks));
  MemoFileNames = MakeMemo("MemoFileNames");
  MemoFileNames->setMinimumWidth(1);  // practically hidden until the splitter is dragged
  Splitter1->addWidget(Memo1);
  Splitter1->addWidget(MemoFileNames);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setSizes({392 - 2 - 1, 1});

  Label3 = MakeLabel(area, "Label3", QStringLiteral("Processed: "), {8, 358}, 0, kLB);
  LabelCurrentLine = MakeLabel(area, "LabelCurrentLine", QStringLiteral("0"), {80, 358}, 110, kLB);
  Label6 = MakeLabel(area, "Label6", QStringLiteral("Average Speed (lines/second):"), {200, 358}, 0,
                     kRB);
  Label7 = MakeLabel(area, "Label7", QStringLiteral("0") + QString(10, u' '), {364, 358}, 100, kRB);

  Edit1->setToolTip(
      QStringLiteral("Choose the file with strings that \nyou would like to process"));
  Button1->setToolTip(QStringLiteral(
      "Press this button to choose Source File with\nFile Open Dialog provided by Operating "
      "System\n\nNote: Pressing this button will regenerate the\nList of File Names where results "
      "will be saved"));
  LabelCurrentLine->setToolTip(QStringLiteral("Counter for processed number of lines"));
  Edit2->setToolTip(QStringLiteral(
      "Write data to file only after entered \nnumber of lines is collected in buffer"));
  Memo1->setToolTip(QStringLiteral(
      "List of Masks or Sub-strings\nNote that mask should normally inlcude *-symbol\nWhile "
      "sub-strings may contain any characters\nProcessing Masks is normally slower."));
  MemoFileNames->setToolTip(QStringLiteral(
      "This is a list of FileNames that will be created\nEach file corresponds to the Mask or "
      "Sub-String\nYou can enter your own custom file names.\n\nNote, the list will be "
      "automatically regenerated\nevery time you choose different Source File using\nthe button "
      "\"...\""));
  SpinEdit1->setToolTip(
      QStringLiteral("Update statistics of the interface only after \nentered number of lines has "
                     "been processed"));
  Edit3->setToolTip(QStringLiteral(
      "/ - character to search for\n3 - counter of occurances \n0 - search from (0-start/1-end)\n1 "
      "- return data (0-before character/1-after )\n0 - include symbol (0-not/1-include)"));

  setTabOrder(Edit1, Button1);
  setTabOrder(Button1, Edit2);
  setTabOrder(Edit2, Memo1);
  setTabOrder(Memo1, MemoFileNames);
  setTabOrder(MemoFileNames, SpinEdit1);
  setTabOrder(SpinEdit1, Edit3);

  OpenDialog1.title = QStringLiteral("Open existing file");
  move(kDesignPosition);
  resize(kDesignWindowSize);
}

void TForm1::CreateMenu() {
  struct Item {
    QAction* TForm1::*member;
    const char* name;
    const char* caption;  // "-" for a separator
    QKeySequence shortcut;
    void (TForm1::*handler)();
    int checked;  // -1: no check mark
  };
  const Item items[] = {
      {&TForm1::MenuItem6, "MenuItem6", "About", Qt::Key_F1, &TForm1::MenuItem6Click, -1},
      {&TForm1::MenuItem13, "MenuItem13", "-", {}, nullptr, -1},
      {&TForm1::MenuItem4, "MenuItem4", "Split by Masks - Many", Qt::Key_F2,
       &TForm1::MenuItem4Click, -1},
      {&TForm1::MenuItem8, "MenuItem8", "Split by Masks - Single", Qt::Key_F3,
       &TForm1::MenuItem8Click, -1},
      {&TForm1::MenuItem9, "MenuItem9", "Split by Black and White", Qt::Key_F4,
       &TForm1::MenuItem9Click, -1},
      {&TForm1::MenuItem5, "MenuItem5", "Split by Random - Single", Qt::Key_F5,
       &TForm1::MenuItem5Click, -1},
      {&TForm1::MenuItem18, "MenuItem18", "Prepare Strings", Qt::Key_F6, &TForm1::MenuItem18Click,
       -1},
      {&TForm1::MenuItem20, "MenuItem20", "Hash Strings md5", Qt::Key_F7, &TForm1::MenuItem20Click,
       -1},
      {&TForm1::MenuItem21, "MenuItem21", "Hash Strings QL-hash", Qt::Key_F8,
       &TForm1::MenuItem21Click, -1},
      {&TForm1::MenuItem15, "MenuItem15", "-", {}, nullptr, -1},
      {&TForm1::MenuItem10, "MenuItem10", "Split by Masks - Many (stata)", Qt::SHIFT | Qt::Key_F2,
       &TForm1::MenuItem10Click, -1},
      {&TForm1::MenuItem11, "MenuItem11", "Split by Masks - Single (stata)", Qt::SHIFT | Qt::Key_F3,
       &TForm1::MenuItem11Click, -1},
      {&TForm1::MenuItem12, "MenuItem12", "Split by Black and White (stata)",
       Qt::SHIFT | Qt::Key_F4, &TForm1::MenuItem12Click, -1},
      {&TForm1::MenuItem25, "MenuItem25", "-", {}, nullptr, -1},
      {&TForm1::MenuItem19, "MenuItem19", "Unicode mode", Qt::CTRL | Qt::Key_F1,
       &TForm1::MenuItem19Click, 0},
      {&TForm1::MenuItem16, "MenuItem16", "Use SubString not Mask", Qt::CTRL | Qt::Key_F2,
       &TForm1::MenuItem16Click, 1},
      {&TForm1::MenuItem23, "MenuItem23", "Enable Application Log", Qt::CTRL | Qt::Key_F3,
       &TForm1::MenuItem23Click, 0},
      {&TForm1::MenuItem14, "MenuItem14", "-", {}, nullptr, -1},
      {&TForm1::MenuItem3, "MenuItem3", "Exit (Halt)", Qt::Key_F10, &TForm1::MenuItem3Click, -1},
  };

  menuBar()->setObjectName(QStringLiteral("MainMenu1"));
  // The bar takes what the window's height leaves above the design client area,
  // so the bottom-anchored controls sit at their design places.
  menuBar()->setFixedHeight(kDesignWindowSize.height() - kDesignClientSize.height());
  MenuItem1 = Named(menuBar()->addMenu(QStringLiteral("Menu")), "MenuItem1");
  MenuItem1->menuAction()->setObjectName(QStringLiteral("MenuItem1"));
  for (const Item& item : items) {
    auto* action = Named(new QAction(this), item.name);
    this->*item.member = action;
    if (QLatin1String(item.caption) == QLatin1String("-")) {
      action->setSeparator(true);
    } else {
      action->setText(QString::fromLatin1(item.caption));
      action->setShortcut(item.shortcut);
      if (item.checked >= 0) {
        action->setCheckable(true);
        action->setChecked(item.checked == 1);
      }
      connect(action, &QAction::triggered, this, item.handler);
    }
    MenuItem1->addAction(action);
  }
}
