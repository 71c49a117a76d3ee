#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace quillon {

// A widget that lays its children out by designer coordinates. A child keeps
// its distance to every edge it is anchored to: anchored left and right it
// stretches with the width, anchored right only it moves with the right edge.
class AnchoredArea : public QWidget {
 public:
  enum Anchor { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };

  AnchoredArea(QSize designSize, QWidget* parent = nullptr);

  void Place(QWidget* child, QRect designRect, int anchors = kLeft | kTop);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Placement {
    QWidget* child;
    QRect designRect;
    int anchors;
  };
  void Apply(const Placement& placement);

  QSize designSize_;
  std::vector<Placement> placements_;
};

}  // namespace quillon
