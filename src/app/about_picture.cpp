/*
 * Paints the about box's picture into a pixmap: a dark gradient, dashed curves running from a
 * quill's nib to a column of small sheets, and the quill on top. Each painter function sets its
 * own pens but shares one QPainter, so brushes carry over and the order of calls matters. Nothing
 * is random, so every call draws the same picture. A QPixmap needs a running QGuiApplication.
 */
#include "app/about_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace quillon {
namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 230;
constexpr int kLanes = 6;
const QPointF kNib(112, 194);

void PaintBackground(QPainter& p) {
  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0.0, QColor(6, 8, 14));
  sky.setColorAt(1.0, QColor(16, 26, 44));
  p.fillRect(0, 0, kWidth, kHeight, sky);
  QRadialGradient glow(QPointF(250, 105), 170);
  glow.setColorAt(0.0, QColor(70, 110, 170, 80));
  glow.setColorAt(1.0, QColor(0, 0, 0, 0));
  p.fillRect(0, 0, kWidth, kHeight, glow);
}

// One lane of the stream: a curve from the nib to its sheet, drawn as short
// strokes of varying length, like words on a line.
void PaintLane(QPainter& p, int lane) {
  // Lanes are 24 apart, from 92 to 212, each ending at about the middle of its sheet (top 82 + 24
  // * lane, height 19) and 6 short of its left edge.
  const double endY = 92 + lane * 24;
  QPainterPath curve(kNib);
  curve.cubicTo(QPointF(170, 212), QPointF(240, endY), QPointF(336, endY));
  const QColor ink = QColor::fromHsv(190 + lane * 6, 120, 235, 220);
  p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
  double t = 0.04;
  for (int word = 0; t < 0.97; ++word) {
    // The remainder lies in [0, 1), so a stroke covers 3.5% to 6.5% of the curve. In lane 0, word
    // 0 gives 0.035 and word 1 gives fmod(2.59, 1) = 0.59, so about 0.053.
    const double length = 0.035 + 0.03 * std::fmod((word * 7 + lane * 3) * 0.37, 1.0);
    const double end = std::min(t + length, 0.97);
    QPainterPath stroke(curve.pointAtPercent(t));
    for (double s = t; s <= end; s += 0.01) stroke.lineTo(curve.pointAtPercent(s));
    p.drawPath(stroke);
    t = end + 0.018;
  }
}

void PaintSheet(QPainter& p, int lane) {
  const QRectF sheet(342, 82 + lane * 24, 15, 19);
  const double fold = 5;
  QPainterPath outline(sheet.topLeft());
  outline.lineTo(sheet.right() - fold, sheet.top());
  outline.lineTo(sheet.right(), sheet.top() + fold);
  outline.lineTo(sheet.bottomRight());
  outline.lineTo(sheet.bottomLeft());
  outline.closeSubpath();
  p.setPen(QPen(QColor(200, 225, 240), 1));
  p.setBrush(QColor(225, 238, 246, 230));
  p.drawPath(outline);
  p.setPen(QPen(QColor(90, 130, 160), 1));
  for (int row = 0; row < 3; ++row) {
    const double y = sheet.top() + 8 + row * 3.5;
    p.drawLine(QPointF(sheet.left() + 3, y), QPointF(sheet.right() - 3, y));
  }
}

// The quill: a curved shaft from the nib to the tip with an asymmetric vane
// and fine barbs.
void PaintQuill(QPainter& p) {
  const QPointF tip(318, 22);
  const QPointF bend(170, 70);
  auto shaft = [&](double t) {
    const double u = 1 - t;
    return u * u * kNib + 2 * u * t * bend + t * t * tip;
  };
  auto normal = [&](double t) {
    // Derivative of the quadratic curve in shaft. It is never zero here because the three control
    // points are distinct and not in line, so the division by len holds.
    const QPointF d = 2 * (1 - t) * (bend - kNib) + 2 * t * (tip - bend);
    const double len = std::hypot(d.x(), d.y());
    return QPointF(-d.y() / len, d.x() / len);
  };
  auto vaneWidth = [](double t, double widest) {
    if (t < 0.22) return 0.0;
    const double s = (t - 0.22) / 0.78;
    // Starts at about 0.38 of the widest, peaks near t = 0.58 and closes at the tip. The min keeps
    // a t just over 1 from making the sine negative, for which pow would return NaN.
    return widest * std::pow(std::sin(std::numbers::pi * std::min(s * 0.92 + 0.08, 1.0)), 0.7);
  };

  QPainterPath vane(shaft(0.22));
  // Out along the wide side and back along the narrow one; the slack in both bounds keeps the end
  // points despite rounding in the added steps.
  for (double t = 0.22; t <= 1.0001; t += 0.01)
    vane.lineTo(shaft(t) + normal(t) * vaneWidth(t, 30));
  for (double t = 1.0; t >= 0.2199; t -= 0.01) vane.lineTo(shaft(t) - normal(t) * vaneWidth(t, 19));
  vane.closeSubpath();
  QLinearGradient feather(kNib, tip);
  feather.setColorAt(0.0, QColor(240, 214, 160, 235));
  feather.setColorAt(1.0, QColor(252, 244, 226, 245));
  p.setPen(Qt::NoPen);
  p.setBrush(feather);
  p.drawPath(vane);

  p.setPen(QPen(QColor(176, 140, 86, 150), 0.8));
  for (double t = 0.26; t < 0.98; t += 0.035) {
    const QPointF base = shaft(t);
    // Slants the barbs towards the tip. The last one, at t = 0.96, would look ahead to 1.01
    // without the limit.
    const QPointF along = shaft(std::min(t + 0.05, 1.0)) - base;
    p.drawLine(base, base + normal(t) * vaneWidth(t, 30) * 0.95 + along * 0.6);
    p.drawLine(base, base - normal(t) * vaneWidth(t, 19) * 0.95 + along * 0.6);
  }

  QPainterPath spine(kNib);
  for (double t = 0.0; t <= 1.0001; t += 0.02) spine.lineTo(shaft(t));
  // Otherwise the feather brush would fill the area between the curved spine and its chord.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 250, 238), 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(spine);

  const QPointF n = normal(0.0);
  const QPointF back = shaft(0.07);
  QPainterPath nib(kNib);
  nib.lineTo(back + n * 3.2);
  nib.lineTo(back - n * 3.2);
  nib.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 78, 92));
  p.drawPath(nib);
}

}  // namespace

QPixmap DrawAboutPicture() {
  QPixmap pixmap(kWidth, kHeight);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  PaintBackground(painter);
  // All lanes come before the first sheet: PaintSheet leaves a brush set, which would fill the
  // strokes of a later lane.
  for (int lane = 0; lane < kLanes; ++lane) PaintLane(painter, lane);
  for (int lane = 0; lane < kLanes; ++lane) PaintSheet(painter, lane);
  PaintQuill(painter);
  return pixmap;
}

}  // namespace quillon
