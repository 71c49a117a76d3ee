/*
 * Builds the window once, in the constructor: a black background, the drawn picture, the version
 * title, the state and log paths, and a panel with the OK button. On every show event it sets the
 * shown height and centres itself before the base class takes the event. A change of height then
 * reaches the resize handler, which keeps the panel on the bottom edge. Children are placed by
 * hand and overlap, so their stacking order matters.
 */
#include "app/about_box.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/about_picture.h"
#include "program/state_location.h"
#include "quillon_version.h"

namespace {

constexpr int kWidth = 378;
constexpr int kDesignHeight = 311;
constexpr int kShownHeight = 280;
constexpr int kPanelHeight = 42;
constexpr int kPictureMargin = 2;
constexpr int kPictureMaxHeight = 300;
constexpr int kLocationsHeight = 52;

}  // namespace

AboutBox::AboutBox(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FormAbout"));
  setWindowTitle(QStringLiteral("About"));
  // Hidden, not closed: the main window alone decides when the program ends.
  setAttribute(Qt::WA_QuitOnClose, false);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  // Qt holds back resize events for a hidden widget until it is shown, so this call does not enter
  // resizeEvent while buttonPanel_ is still null.
  resize(kWidth, kDesignHeight);

  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("Image1"));
  const QPixmap picture = quillon::DrawAboutPicture();
  picture_->setPixmap(picture);
  // The picture is 400 wide, so starting at x = 2 it is cut off at the right edge of the 378-wide
  // window.
  picture_->setGeometry(kPictureMargin, kPictureMargin, picture.width(),
                        std::min(picture.height(), kPictureMaxHeight));

  title_ = new QLabel(QStringLiteral("Quillon v") + QString::fromLatin1(quillon::kVersion), this);
  title_->setObjectName(QStringLiteral("Label8"));
  QFont font = title_->font();
  font.setBold(true);
  font.setPixelSize(17);
  title_->setFont(font);
  QPalette text = title_->palette();
  text.setColor(QPalette::WindowText, QColor(249, 249, 249));
  title_->setPalette(text);
  title_->move(8, 8);
  title_->adjustSize();
  title_->raise();

  // Where this program keeps its state and its log: beside the executable, or
  // in the user's folders once installed.
  const quillon::StatePaths paths = quillon::CurrentStatePaths();
  locations_ =
      new QLabel(QStringLiteral("Settings: %1\nLog: %2")
                     .arg(QString::fromStdString(paths.ini), QString::fromStdString(paths.log)),
                 this);
  locations_->setObjectName(QStringLiteral("LabelLocations"));
  locations_->setWordWrap(true);
  locations_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont small = locations_->font();
  small.setPixelSize(10);
  locations_->setFont(small);
  locations_->setPalette(text);
  // Counted from the shown height, not the current 311: 280 - 42 - 52 = 186, so the label ends at
  // 238, where the panel starts once shown. The picture reaches down to 232, hence the raise.
  locations_->setGeometry(8, kShownHeight - kPanelHeight - kLocationsHeight, kWidth - 16,
                          kLocationsHeight);
  locations_->raise();

  buttonPanel_ = new QWidget(this);
  buttonPanel_->setObjectName(QStringLiteral("PanelOK"));
  okButton_ = new QPushButton(QStringLiteral("OK"), buttonPanel_);
  okButton_->setObjectName(QStringLiteral("ButtonOK"));
  buttonPanel_->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
  okButton_->setGeometry(273, 8, 99, 25);
  connect(okButton_, &QPushButton::clicked, this, &QWidget::hide);
}

void AboutBox::showEvent(QShowEvent* event) {
  PlaceForShowing();
  QWidget::showEvent(event);
}

void AboutBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  buttonPanel_->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
}

// Esc closes the box as OK does (during a pass Esc is the Stop command, which
// takes the key first).
void AboutBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AboutBox::PlaceForShowing() {
  resize(kWidth, kShownHeight);
  buttonPanel_->setVisible(true);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Relies on the size set above: with a 1920x1080 area at the origin, (959, 539) - (188, 139)
    // gives (771, 400).
    move(screen->availableGeometry().center() - rect().center());
  }
}
