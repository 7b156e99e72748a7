/*
 * Paints the browser window's button pictures at run time. The paint_ helpers each draw one
 * picture in a 32 x 32 cell at the painter's current origin; browser_toolbar_strip moves that
 * origin from cell to cell, then turns the transparent drawing into an opaque strip with a colour
 * key. The close-tab cross and the download picture are separate images that keep their alpha and
 * need no key. Nothing is cached: every call paints a new image.
 */
#include "browser/browser_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <cmath>

namespace pagehaul {
namespace {

// Opaque magenta. The flattened strip has no alpha, so a pixel of exactly this value stands for
// "nothing painted here" and no picture may use it as a colour.
constexpr QRgb kColourKey = 0xffff00ff;

// A round blue button with a white arrow, pointing left (back) or right (forward).
void paint_arrow_button(QPainter& p, bool forward) {
  QRadialGradient g(QPointF(13, 11), 18);
  g.setColorAt(0, QColor(120, 190, 255));
  g.setColorAt(1, QColor(20, 90, 200));
  p.setPen(QPen(QColor(15, 60, 150), 1.5));
  p.setBrush(g);
  p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
  QPolygonF arrow({QPointF(8, 16), QPointF(16, 8), QPointF(16, 12.5), QPointF(24, 12.5), QPointF(24, 19.5),
                   QPointF(16, 19.5), QPointF(16, 24)});
  // The points describe an arrow to the left; mirroring x within the 32 pixel cell turns it right,
  // so the tip at x = 8 moves to 32 - 8 = 24.
  if (forward) {
    for (QPointF& pt : arrow) pt.setX(32 - pt.x());
  }
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPolygon(arrow);
}

void paint_stop(QPainter& p) {
  QPolygonF octagon;
  for (int i = 0; i < 8; ++i) {
    // Starting at 22.5 degrees gives the octagon flat sides at top, bottom, left and right; i = 0
    // lands at about (28.5, 21.2).
    const double a = (22.5 + 45.0 * i) * 3.14159265358979 / 180.0;
    octagon << QPointF(16 + 13.5 * std::cos(a), 16 + 13.5 * std::sin(a));
  }
  QLinearGradient g(0, 2, 0, 30);
  g.setColorAt(0, QColor(250, 110, 100));
  g.setColorAt(1, QColor(190, 20, 20));
  p.setPen(QPen(QColor(130, 10, 10), 1.5));
  p.setBrush(g);
  p.drawPolygon(octagon);
  p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(11, 11), QPointF(21, 21));
  p.drawLine(QPointF(21, 11), QPointF(11, 21));
}

void paint_reload(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(30, 150, 60), 4, Qt::SolidLine, Qt::FlatCap));
  // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock: the arc starts
  // at 100 degrees, runs for 290 and ends at 30, leaving a gap of 70. The arrowhead sits on the
  // start and points right, across the gap.
  p.drawArc(QRectF(6, 6, 20, 20), 100 * 16, 290 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 150, 60));
  p.drawPolygon(QPolygonF({QPointF(14, 1.5), QPointF(21.5, 7.5), QPointF(14, 13)}));
}

void paint_home(QPainter& p) {
  p.setPen(QPen(QColor(120, 40, 20), 1.5));
  p.setBrush(QColor(215, 70, 40));
  p.drawPolygon(QPolygonF({QPointF(16, 3), QPointF(30, 16), QPointF(2, 16)}));
  QLinearGradient wall(0, 15, 0, 29);
  wall.setColorAt(0, QColor(255, 245, 215));
  wall.setColorAt(1, QColor(225, 200, 150));
  p.setPen(QPen(QColor(120, 90, 50), 1.2));
  p.setBrush(wall);
  p.drawRect(QRectF(6.5, 15.5, 19, 13));
  p.setBrush(QColor(140, 85, 40));
  p.drawRect(QRectF(13.5, 20.5, 6, 8));
}

}  // namespace

QImage browser_toolbar_strip() {
  QImage art(kBrowserImageSize * kBrowserImageCount, kBrowserImageSize, QImage::Format_ARGB32_Premultiplied);
  art.fill(Qt::transparent);
  {
    // The painter has its own block so that it has finished with the image before the pixels are
    // read below.
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kBrowserImageCount; ++i) {
      // Without save and restore the shifts would add up: cell 2 would land at 0 + 32 + 64 = 96
      // instead of 64.
      p.save();
      p.translate(i * kBrowserImageSize, 0);
      switch (i) {
        case 0:
          paint_arrow_button(p, false);
          break;
        case 1:
          paint_arrow_button(p, true);
          break;
        case 2:
          paint_stop(p);
          break;
        case 3:
          paint_reload(p);
          break;
        default:
          paint_home(p);
          break;
      }
      p.restore();
    }
  }
  // Flatten onto the colour key: antialiased edges are blended over the light
  // grey of the toolbar, untouched pixels become the key.
  QImage strip(art.size(), QImage::Format_RGB32);
  const QColor base(212, 208, 200);
  for (int y = 0; y < art.height(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(art.constScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(strip.scanLine(y));
    for (int x = 0; x < art.width(); ++x) {
      // mix applies the alpha itself, so the premultiplied channels are divided back first;
      // otherwise edges would come out too dark. White at alpha 128 over the base's red gives (255
      // * 128 + 212 * 127) / 255 = 233.
      const QColor c = QColor::fromRgba(qUnpremultiply(src[x]));
      const int a = c.alpha();
      if (a < 16) {
        dst[x] = kColourKey;
        continue;
      }
      auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a)) / 255; };
      dst[x] = qRgb(mix(c.red(), base.red()), mix(c.green(), base.green()), mix(c.blue(), base.blue()));
    }
  }
  return strip;
}

QImage close_tab_bitmap() {
  // Drawn pixel by pixel: antialiasing would blur a picture this small.
  static constexpr const char* kRows[] = {
      "XX....XX", ".XX..XX.", "..XXXX..", "...XX...", "..XXXX..", ".XX..XX.", "XX....XX",
  };
  QImage image(8, 7, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // The bounds repeat the size of kRows and of the image, 7 rows of 8; change them together.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 8; ++x)
      if (kRows[y][x] == 'X') image.setPixel(x, y, qRgb(40, 40, 40));
  return image;
}

QImage download_page_picture() {
  QImage image(kBrowserImageSize, kBrowserImageSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The page, its corner folded.
  QPainterPath page;
  // Half-pixel coordinates centre the one-pixel outline on whole pixels: the line at x = 6.5 fills
  // column 6.
  page.moveTo(6.5, 2.5);
  page.lineTo(19.5, 2.5);
  page.lineTo(25.5, 8.5);
  page.lineTo(25.5, 22.5);
  page.lineTo(6.5, 22.5);
  page.closeSubpath();
  p.setPen(QPen(QColor(90, 100, 120), 1));
  p.setBrush(QColor(250, 250, 252));
  p.drawPath(page);
  p.drawLine(QPointF(19.5, 2.5), QPointF(19.5, 8.5));
  p.drawLine(QPointF(19.5, 8.5), QPointF(25.5, 8.5));
  // The arrow.
  QLinearGradient g(0, 6, 0, 28);
  g.setColorAt(0, QColor(110, 210, 90));
  g.setColorAt(1, QColor(30, 140, 40));
  p.setPen(QPen(QColor(20, 100, 30), 1));
  p.setBrush(g);
  p.drawPolygon(QPolygonF({QPointF(12.5, 8.5), QPointF(19.5, 8.5), QPointF(19.5, 17.5), QPointF(24.5, 17.5),
                           QPointF(16, 27.5), QPointF(7.5, 17.5), QPointF(12.5, 17.5)}));
  // The tray it goes into.
  p.setPen(QPen(QColor(60, 70, 90), 2));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(3, 24), QPointF(3, 30), QPointF(29, 30), QPointF(29, 24)}));
  return image;
}

}  // namespace pagehaul
