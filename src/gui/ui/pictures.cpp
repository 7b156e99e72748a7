/*
 * Paints the program's pictures with QPainter instead of reading image files. load_bitmap turns a
 * bitmap id into a toolbar strip, the option mask, an option image or the computer picture;
 * icon_image paints the program icon at a given size and program_icon gathers the sizes into one
 * QIcon. Nothing is cached, so each call paints again. Toolbar strips and option images carry no
 * alpha: the strip marks its background with a colour key, and the option images rely on the
 * separate mask.
 */
#include "ui/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <cmath>

#include "mainwindow/command_ids.h"

namespace pagehaul {
namespace {

// Six cells of 48 pixels make a strip 288 wide and 48 high. The painter table in toolbar_strip has
// to keep kToolImages entries.
constexpr int kToolImage = 48;
constexpr int kToolImages = 6;
constexpr int kOption = 32;
// Edge pixels of the antialiased toolbar pictures are blended over the default
// skin grey; fully transparent ones become the colour key.
const QColor kToolbarBlendBase(212, 208, 200);

// Factor 118 raises the brightness by 18 percent for the hot strip. Colours that a painter does
// not pass through here look the same in both strips.
QColor tone(const QColor& c, bool hot) { return hot ? c.lighter(118) : c; }

// Like the other toolbar painters, this draws in a 48 by 48 cell with its origin at the top left
// corner; toolbar_strip moves and clips the painter to the right cell.
void paint_start(QPainter& p, bool hot) {
  QRadialGradient g(QPointF(20, 16), 26);
  g.setColorAt(0, tone(QColor(120, 220, 110), hot));
  g.setColorAt(1, tone(QColor(30, 140, 40), hot));
  p.setPen(QPen(tone(QColor(20, 100, 30), hot), 2));
  p.setBrush(g);
  p.drawEllipse(QRectF(4, 4, 40, 40));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(19, 13), QPointF(35, 24), QPointF(19, 35)}));
}

void paint_folder(QPainter& p, bool hot) {
  p.setPen(QPen(tone(QColor(150, 100, 10), hot), 1.5));
  p.setBrush(tone(QColor(230, 170, 40), hot));
  QPainterPath back;
  back.moveTo(4, 12);
  back.lineTo(18, 12);
  back.lineTo(22, 16);
  back.lineTo(42, 16);
  back.lineTo(42, 40);
  back.lineTo(4, 40);
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(tone(QColor(255, 240, 250), hot));
  p.setPen(QPen(QColor(120, 120, 120), 1));
  p.drawRect(QRectF(9, 19, 28, 14));  // a sheet sticking out of the folder
  QLinearGradient front(0, 22, 0, 42);
  front.setColorAt(0, tone(QColor(255, 214, 90), hot));
  front.setColorAt(1, tone(QColor(235, 170, 30), hot));
  p.setPen(QPen(tone(QColor(150, 100, 10), hot), 1.5));
  p.setBrush(front);
  // Drawn last so that it covers the sheet from y 24 down. The sheet spans y 19 to 33, so only its
  // top five units stay visible.
  p.drawPolygon(QPolygonF({QPointF(4, 40), QPointF(9, 24), QPointF(46, 24), QPointF(42, 40)}));
}

void paint_batch(QPainter& p, bool hot) {
  p.setPen(QPen(QColor(90, 90, 110), 1.2));
  // Counts down so that the front sheet is painted last: i = 2 lies at (16, 12) in grey, i = 0 at
  // (6, 4) in white.
  for (int i = 2; i >= 0; --i) {
    p.setBrush(i == 0 ? QColor(255, 255, 255) : QColor(225, 230, 240));
    p.drawRect(QRectF(6 + 5 * i, 4 + 4 * i, 24, 30));
  }
  p.setPen(QPen(QColor(150, 160, 180), 1.5));
  for (int y = 11; y <= 27; y += 5) p.drawLine(QPointF(10, y), QPointF(26, y));
  // Download arrow over the stack.
  p.setPen(QPen(tone(QColor(20, 70, 170), hot), 1.5));
  p.setBrush(tone(QColor(40, 120, 230), hot));
  p.drawPolygon(QPolygonF({QPointF(30, 22), QPointF(38, 22), QPointF(38, 32), QPointF(45, 32), QPointF(34, 45),
                           QPointF(23, 32), QPointF(30, 32)}));
}

void paint_globe(QPainter& p, bool hot) {
  QRadialGradient g(QPointF(18, 16), 30);
  g.setColorAt(0, tone(QColor(140, 200, 255), hot));
  g.setColorAt(1, tone(QColor(20, 90, 190), hot));
  p.setBrush(g);
  p.setPen(QPen(tone(QColor(10, 60, 140), hot), 2));
  const QRectF ball(4, 4, 40, 40);
  p.drawEllipse(ball);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 210), 1.6));
  p.drawEllipse(QRectF(15, 4, 18, 40));
  p.drawLine(QPointF(24, 4), QPointF(24, 44));
  p.drawLine(QPointF(4, 24), QPointF(44, 24));
  // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock. 200 to 340
  // degrees is the lower bow of the first ellipse, bottoming at y 16; the next call draws the
  // upper bow of the other, peaking at y 32. Both lie 8 units from the equator at 24.
  p.drawArc(QRectF(7, -6, 34, 22), 200 * 16, 140 * 16);
  p.drawArc(QRectF(7, 32, 34, 22), 20 * 16, 140 * 16);
}

void paint_stop(QPainter& p, bool hot) {
  QPolygonF octagon;
  for (int i = 0; i < 8; ++i) {
    // The half step of 22.5 degrees puts flat edges, not corners, at the top, bottom and sides.
    // With radius 21 those edges lie about 19.4 from the centre.
    const double a = (22.5 + 45.0 * i) * M_PI / 180.0;
    octagon << QPointF(24 + 21 * std::cos(a), 24 + 21 * std::sin(a));
  }
  QLinearGradient g(0, 3, 0, 45);
  g.setColorAt(0, tone(QColor(245, 90, 80), hot));
  g.setColorAt(1, tone(QColor(180, 20, 20), hot));
  p.setBrush(g);
  p.setPen(QPen(tone(QColor(120, 10, 10), hot), 2));
  p.drawPolygon(octagon);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(16, 16, 16, 16));
}

void paint_clock(QPainter& p, bool hot) {
  QRadialGradient g(QPointF(20, 18), 28);
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, tone(QColor(215, 225, 240), hot));
  p.setBrush(g);
  p.setPen(QPen(tone(QColor(40, 90, 170), hot), 4));
  p.drawEllipse(QRectF(5, 5, 38, 38));
  p.setPen(QPen(QColor(60, 60, 60), 2));
  for (int i = 0; i < 12; ++i) {
    const double a = i * 30.0 * M_PI / 180.0;
    // Every third mark, at 12, 3, 6 and 9 o'clock, starts further in and is 3.5 units long; the
    // others are 1.5.
    const double r0 = (i % 3 == 0) ? 12.5 : 14.5;
    p.drawLine(QPointF(24 + r0 * std::cos(a), 24 + r0 * std::sin(a)),
               QPointF(24 + 16 * std::cos(a), 24 + 16 * std::sin(a)));
  }
  p.setPen(QPen(QColor(30, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(24, 24), QPointF(24, 13));
  p.setPen(QPen(tone(QColor(200, 40, 30), hot), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(24, 24), QPointF(33, 29));
  p.setBrush(QColor(30, 30, 30));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(24, 24), 2.2, 2.2);
}

// Image numbers of the strip: 0 start, 1 result folder, 2 batch, 3 browse, 4 stop, 5 timed.
QImage toolbar_strip(bool hot) {
  QImage argb(kToolImage * kToolImages, kToolImage, QImage::Format_ARGB32);
  argb.fill(Qt::transparent);
  {
    // The inner block destroys the painter, which ends painting before the pixels are read below.
    QPainter p(&argb);
    p.setRenderHint(QPainter::Antialiasing);
    // The position in this table is the image number, so reordering it changes which picture a
    // button gets.
    void (*const painters[kToolImages])(QPainter&, bool) = {paint_start, paint_folder, paint_batch,
                                                            paint_globe, paint_stop,   paint_clock};
    for (int i = 0; i < kToolImages; ++i) {
      // Save and restore undo the shift and the clip after each picture. Without them the shifts
      // would add up, and picture 2 would start at 48 + 96 = 144 instead of 96.
      p.save();
      p.translate(i * kToolImage, 0);
      // Set after the shift, so it is relative to the cell and keeps wide strokes out of the
      // neighbouring picture.
      p.setClipRect(0, 0, kToolImage, kToolImage);
      painters[i](p, hot);
      p.restore();
    }
  }
  QImage out(argb.size(), QImage::Format_RGB32);
  for (int y = 0; y < argb.height(); ++y) {
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb s = argb.pixel(x, y);
      const int a = qAlpha(s);
      // Faint edge pixels up to alpha 39 become the key as well, not just those with alpha 0; the
      // rest turn opaque in the blend below.
      if (a < 40) {
        out.setPixel(x, y, kToolbarColourKey);
        continue;
      }
      // Weighted mean by alpha: 255 keeps the painted colour. With c = 255, base = 212 and a = 128
      // it gives (32640 + 26924) / 255 = 233, rounded down.
      auto mix = [a](int c, int base) { return (c * a + base * (255 - a)) / 255; };
      QRgb px = qRgb(mix(qRed(s), kToolbarBlendBase.red()), mix(qGreen(s), kToolbarBlendBase.green()),
                     mix(qBlue(s), kToolbarBlendBase.blue()));
      if (px == kToolbarColourKey) px = qRgb(254, 0, 254);  // never key an opaque pixel by accident
      out.setPixel(x, y, px);
    }
  }
  return out;
}

// The common silhouette of the option images: a rounded square.
QPainterPath option_badge() {
  QPainterPath path;
  path.addRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
  return path;
}

// Black marks the pixels of the badge and white the surroundings to be hidden. Each pixel is
// tested at its centre, hence the 0.5, and is either in or out, with no soft edge. Pixel (0, 0)
// stays white, while (1, 16) turns black.
QImage option_mask() {
  QImage mask(kOption, kOption, QImage::Format_RGB32);
  mask.fill(Qt::white);
  const QPainterPath badge = option_badge();
  for (int y = 0; y < kOption; ++y)
    for (int x = 0; x < kOption; ++x)
      if (badge.contains(QPointF(x + 0.5, y + 0.5))) mask.setPixel(x, y, qRgb(0, 0, 0));
  return mask;
}

// Draws a white symbol over the gradient already in the image. The index order has to match the
// colour table in option_image; 7 is handled by the default branch. The pen and empty brush set
// here are the starting point, and cases that need thinner lines or filled shapes replace them.
void paint_option_symbol(QPainter& p, int index) {
  const QPen white(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(white);
  p.setBrush(Qt::NoBrush);
  switch (index) {
    case 0:  // 全选: two ticks
      p.drawPolyline(QPolygonF({QPointF(6, 15), QPointF(11, 20), QPointF(20, 8)}));
      p.drawPolyline(QPolygonF({QPointF(12, 22), QPointF(16, 26), QPointF(26, 13)}));
      break;
    case 1:  // 不选: an empty box
      p.drawRoundedRect(QRectF(8, 8, 16, 16), 2, 2);
      break;
    case 2:  // 网页: a browser window
      p.setPen(QPen(Qt::white, 2));
      p.drawRect(QRectF(6, 7, 20, 18));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(6, 7, 20, 4));
      p.setPen(QPen(Qt::white, 1.6));
      p.drawLine(QPointF(9, 16), QPointF(23, 16));
      p.drawLine(QPointF(9, 20), QPointF(19, 20));
      break;
    case 3:  // 文本: a sheet with lines
      p.setPen(QPen(Qt::white, 2));
      p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(19, 5), QPointF(24, 10), QPointF(24, 27), QPointF(8, 27)}));
      p.setPen(QPen(Qt::white, 1.6));
      // Gives three lines, at y 12, 16 and 20; the next step, 24, is past the end.
      for (int y = 12; y <= 23; y += 4) p.drawLine(QPointF(11, y), QPointF(21, y));
      break;
    case 4:  // 图片: mountains and sun
      p.setPen(QPen(Qt::white, 2));
      p.drawRect(QRectF(5, 7, 22, 18));
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(6, 24), QPointF(13, 14), QPointF(18, 20), QPointF(21, 17), QPointF(26, 24)}));
      p.drawEllipse(QPointF(21, 11.5), 2.3, 2.3);
      break;
    case 5:  // 音乐: a pair of notes
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(10.5, 23), 3.6, 2.8);
      p.drawEllipse(QPointF(22.5, 20), 3.6, 2.8);
      p.setPen(QPen(Qt::white, 2));
      p.drawLine(QPointF(13.6, 23), QPointF(13.6, 8));
      p.drawLine(QPointF(25.6, 20), QPointF(25.6, 5));
      p.setPen(QPen(Qt::white, 3.2));
      p.drawLine(QPointF(13.6, 8.5), QPointF(25.6, 5.5));
      break;
    case 6:  // 动画: a flash bolt
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(18, 4), QPointF(8, 18), QPointF(15, 18), QPointF(12, 28), QPointF(24, 13),
                               QPointF(17, 13), QPointF(21, 4)}));
      break;
    default:  // 视频: a film strip with a play mark
      p.setPen(QPen(Qt::white, 2));
      p.drawRect(QRectF(5, 8, 22, 16));
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      // Five pairs of holes, at x 7, 11, 15, 19 and 23, along the upper and lower edge of the
      // strip.
      for (int x = 7; x <= 23; x += 4) {
        p.drawRect(QRectF(x, 9.5, 2, 2));
        p.drawRect(QRectF(x, 20.5, 2, 2));
      }
      p.drawPolygon(QPolygonF({QPointF(13, 12.5), QPointF(20, 16), QPointF(13, 19.5)}));
      break;
  }
}

// The index goes straight into an array of eight, so it must be 0 to 7; the range test in
// load_bitmap sees to that.
QImage option_image(int index) {
  static const QColor kColours[8] = {QColor(46, 160, 67),  QColor(128, 128, 128), QColor(33, 110, 210),
                                     QColor(230, 120, 20), QColor(0, 150, 150),   QColor(140, 70, 190),
                                     QColor(210, 40, 40),  QColor(40, 60, 130)};
  QImage img(kOption, kOption, QImage::Format_RGB32);
  img.fill(Qt::black);  // outside the badge; the mask hides it
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, kOption);
  g.setColorAt(0, kColours[index].lighter(135));
  g.setColorAt(1, kColours[index]);
  // Fills the whole square, corners included. The rounded shape comes from option_mask alone.
  p.fillRect(img.rect(), g);
  paint_option_symbol(p, index);
  return img;
}

// The coordinates are laid out for the 58 by 48 image that computer_picture creates; the base ends
// at y 47.
void paint_computer(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  // Monitor.
  p.setPen(QPen(QColor(70, 70, 80), 1.5));
  p.setBrush(QColor(225, 225, 230));
  p.drawRoundedRect(QRectF(4, 1, 50, 36), 3, 3);
  QLinearGradient screen(0, 5, 0, 32);
  screen.setColorAt(0, QColor(90, 160, 240));
  screen.setColorAt(1, QColor(20, 70, 160));
  p.setBrush(screen);
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(8, 5, 42, 27));
  // Alpha 90 lets the screen gradient show through this triangle as a glare.
  p.setBrush(QColor(255, 255, 255, 90));
  p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(34, 5), QPointF(8, 24)}));
  // Stand and base.
  p.setBrush(QColor(170, 170, 180));
  p.setPen(QPen(QColor(70, 70, 80), 1.2));
  p.drawPolygon(QPolygonF({QPointF(24, 37), QPointF(34, 37), QPointF(36, 43), QPointF(22, 43)}));
  p.drawRoundedRect(QRectF(13, 43, 32, 4), 1.5, 1.5);
}

// Keeps its alpha channel, unlike the toolbar strip, so the background of the label that shows it
// appears around the computer.
QImage computer_picture() {
  QImage img(58, 48, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  paint_computer(p);
  return img;
}

}  // namespace

QImage icon_image(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it has to be cleared before painting.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // All coordinates below are on a 64 by 64 grid, and pen widths scale with them. At size 16 the
  // factor is 0.25, so a berry of radius 12 comes out 3 pixels in radius.
  p.scale(size / 64.0, size / 64.0);
  // A blueberry twig: a stem, a leaf and three berries.
  p.setPen(QPen(QColor(90, 60, 30), 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(36, 6), QPointF(32, 24));
  QPainterPath leaf;
  leaf.moveTo(34, 14);
  leaf.cubicTo(44, 2, 58, 4, 60, 8);
  leaf.cubicTo(54, 18, 42, 20, 34, 14);
  p.setPen(QPen(QColor(30, 110, 40), 1.5));
  p.setBrush(QColor(70, 170, 70));
  p.drawPath(leaf);
  // The upper two berries just touch, with centres 24 apart. The lower one comes last and overlaps
  // both, so the order decides which is in front.
  const QPointF berries[3] = {QPointF(20, 38), QPointF(44, 38), QPointF(32, 50)};
  for (const QPointF& c : berries) {
    // Moving the gradient's centre up and to the left puts the highlight there, as if lit from
    // that side.
    QRadialGradient g(c + QPointF(-4, -4), 16);
    g.setColorAt(0, QColor(120, 150, 240));
    g.setColorAt(1, QColor(25, 35, 120));
    p.setPen(QPen(QColor(15, 20, 70), 1.2));
    p.setBrush(g);
    p.drawEllipse(c, 12, 12);
    p.setPen(QPen(QColor(15, 20, 70), 1.6));
    p.drawLine(c + QPointF(-2, -9), c + QPointF(2, -9));
  }
  return img;
}

// Option ids are eight consecutive values from kBitmapOptionFirst, and the offset from it is the
// index for option_image. An id that matches nothing yields a null QImage, not an error, so a
// caller that may pass other ids should test isNull.
QImage load_bitmap(int id) {
  if (id == ids::kBitmapToolbarNormal) return toolbar_strip(false);
  if (id == ids::kBitmapToolbarHot) return toolbar_strip(true);
  if (id == ids::kBitmapMask) return option_mask();
  if (id >= ids::kBitmapOptionFirst && id < ids::kBitmapOptionFirst + 8)
    return option_image(id - ids::kBitmapOptionFirst);
  if (id == ids::kBitmapComputer) return computer_picture();
  return {};
}

// Adds a separately painted picture for each size, so QIcon can pick a close match instead of
// stretching one. QPixmap needs an existing QGuiApplication, so this cannot run before the
// application object is created.
QIcon program_icon() {
  QIcon icon;
  for (int size : kIconSizes) icon.addPixmap(QPixmap::fromImage(icon_image(size)));
  return icon;
}

}  // namespace pagehaul
