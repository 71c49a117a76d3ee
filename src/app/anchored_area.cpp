/*
 * Keeps child widgets in step with the area's size. Place stores a child's design rectangle and
 * applies it at once; each resize recomputes every child from those stored rectangles, not from
 * its current geometry.
 */
#include "app/anchored_area.h"

namespace quillon {
namespace {

// Position and length along one axis for the growth `delta` of the area.
std::pair<int, int> Follow(int position, int length, int delta, bool nearEdge, bool farEdge) {
  // Design width 400 shown at 500 gives delta 100: x 10, width 50 becomes 10, 150 with both edges,
  // or 110, 50 with the far edge alone.
  if (nearEdge && farEdge) return {position, length + delta};
  if (farEdge) return {position + delta, length};
  return {position, length};
}

}  // namespace

AnchoredArea::AnchoredArea(QSize designSize, QWidget* parent)
    : QWidget(parent), designSize_(designSize) {
  resize(designSize);
}

void AnchoredArea::Place(QWidget* child, QRect designRect, int anchors) {
  placements_.push_back({child, designRect, anchors});
  Apply(placements_.back());
}

void AnchoredArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (const Placement& placement : placements_) Apply(placement);
}

void AnchoredArea::Apply(const Placement& placement) {
  const QRect& r = placement.designRect;
  const auto [x, w] = Follow(r.x(), r.width(), width() - designSize_.width(),
                             placement.anchors & kLeft, placement.anchors & kRight);
  const auto [y, h] = Follow(r.y(), r.height(), height() - designSize_.height(),
                             placement.anchors & kTop, placement.anchors & kBottom);
  // Shrinking by more than a stretched child's length would make its size negative.
  placement.child->setGeometry(x, y, std::max(w, 0), std::max(h, 0));
}

}  // namespace quillon
