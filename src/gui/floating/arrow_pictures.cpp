/*
 * Paints the arrow and its mask from one outline. coverage() draws the outline antialiased, and
 * covered() turns each pixel's alpha into a yes or no that both arrow_bitmap() and arrow_mask()
 * use, so their edges agree pixel for pixel. masked_arrow() joins the two into one image with
 * transparency.
 */
#include "floating/arrow_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

namespace pagehaul {
namespace {

// The arrow's outline: a shaft and a head, pointing down, inside 19 x 19.
QPolygonF arrow_outline() {
  // Symmetric about x = 9.5, the middle of 19, with a margin of one pixel on every side.
  return QPolygonF(
      {QPointF(6, 1), QPointF(13, 1), QPointF(13, 9), QPointF(18, 9), QPointF(9.5, 18), QPointF(1, 9), QPointF(6, 9)});
}

// Pixels the outline covers by at least half.
QImage coverage() {
  QImage shape(kArrowSize, kArrowSize, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialized pixels, and leftovers would count as covered.
  shape.fill(Qt::transparent);
  QPainter p(&shape);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawPolygon(arrow_outline());
  return shape;
}

// Alpha runs from 0 to 255, so 128 is the first value past half.
bool covered(const QImage& shape, int x, int y) { return qAlpha(shape.pixel(x, y)) >= 128; }

}  // namespace

QImage arrow_bitmap() {
  QImage art(kArrowSize, kArrowSize, QImage::Format_RGB32);
  art.fill(Qt::black);
  {
    // The inner block ends the painter before setPixel writes to the same image.
    QPainter p(&art);
    QLinearGradient g(0, 0, kArrowSize, 0);
    g.setColorAt(0, QColor(150, 240, 120));
    g.setColorAt(0.5, QColor(60, 200, 60));
    g.setColorAt(1, QColor(20, 130, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPolygon(arrow_outline());
  }
  // Outside the arrow the bitmap is black, as the transparent drawing expects.
  const QImage shape = coverage();
  for (int y = 0; y < kArrowSize; ++y)
    for (int x = 0; x < kArrowSize; ++x)
      if (!covered(shape, x, y)) art.setPixel(x, y, qRgb(0, 0, 0));
  return art;
}

QImage arrow_mask() {
  const QImage shape = coverage();
  QImage mask(kArrowSize, kArrowSize, QImage::Format_RGB32);
  for (int y = 0; y < kArrowSize; ++y)
    for (int x = 0; x < kArrowSize; ++x)
      mask.setPixel(x, y, covered(shape, x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  return mask;
}

QImage masked_arrow() {
  const QImage arrow = arrow_bitmap();
  const QImage mask = arrow_mask();
  QImage out(kArrowSize, kArrowSize, QImage::Format_ARGB32);
  // Mask pixels are pure black or white, so any threshold between them would do; 0 is a fully
  // transparent pixel.
  for (int y = 0; y < kArrowSize; ++y)
    for (int x = 0; x < kArrowSize; ++x)
      out.setPixel(x, y, qGray(mask.pixel(x, y)) < 128 ? (arrow.pixel(x, y) | 0xff000000u) : 0u);
  return out;
}

}  // namespace pagehaul
