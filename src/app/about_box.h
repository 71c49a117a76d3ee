#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The about box: an always-on-top window without title-bar buttons that is
// only ever shown and hidden, never closed.
class TFormAbout : public QWidget {
  Q_OBJECT

 public:
  explicit TFormAbout(QWidget* parent = nullptr);

  QLabel* Image1;
  QLabel* Label8;
  QWidget* PanelOK;
  QPushButton* ButtonOK;

  void ButtonOKClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormShow();
};
