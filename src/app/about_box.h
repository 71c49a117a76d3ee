#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The about box: an always-on-top window without title-bar buttons that is
// only ever shown and hidden, never closed. Its parts keep their designer
// names as objectNames ("Image1", "Label8", "PanelOK", "ButtonOK"); below the
// title it says where the state file and the log are.
class AboutBox : public QWidget {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PlaceForShowing();

  QLabel* picture_ = nullptr;        // Image1
  QLabel* title_ = nullptr;          // Label8
  QLabel* locations_ = nullptr;      // where the state and the log are
  QWidget* buttonPanel_ = nullptr;   // PanelOK
  QPushButton* okButton_ = nullptr;  // ButtonOK
};
