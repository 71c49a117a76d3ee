#include "app/unit_about.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/about_picture.h"

namespace {

constexpr int kWidth = 378;
constexpr int kDesignHeight = 311;
constexpr int kShownHeight = 280;
constexpr int kPanelHeight = 42;
constexpr int kPictureMargin = 2;
constexpr int kPictureMaxHeight = 300;

}  // namespace

TFormAbout::TFormAbout(QWidget* parent)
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
  resize(kWidth, kDesignHeight);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  const QPixmap picture = quillon::DrawAboutPicture();
  Image1->setPixmap(picture);
  Image1->setGeometry(kPictureMargin, kPictureMargin, picture.width(),
                      std::min(picture.height(), kPictureMaxHeight));

  Label8 = new QLabel(QStringLiteral("Quillon v1.3"), this);
  Label8->setObjectName(QStringLiteral("Label8"));
  QFont font = Label8->font();
  font.setBold(true);
  font.setPixelSize(17);
  Label8->setFont(font);
  QPalette text = Label8->palette();
  text.setColor(QPalette::WindowText, QColor(249, 249, 249));
  Label8->setPalette(text);
  Label8->move(8, 8);
  Label8->adjustSize();
  Label8->raise();

  PanelOK = new QWidget(this);
  PanelOK->setObjectName(QStringLiteral("PanelOK"));
  ButtonOK = new QPushButton(QStringLiteral("OK"), PanelOK);
  ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
  PanelOK->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
  ButtonOK->setGeometry(273, 8, 99, 25);
  connect(ButtonOK, &QPushButton::clicked, this, &TFormAbout::ButtonOKClick);
}

void TFormAbout::ButtonOKClick() {
  hide();
}

void TFormAbout::showEvent(QShowEvent* event) {
  FormShow();
  QWidget::showEvent(event);
}

void TFormAbout::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PanelOK->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
}

void TFormAbout::FormShow() {
  resize(kWidth, kShownHeight);
  PanelOK->setVisible(true);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}
