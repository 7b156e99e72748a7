/*
 * Cuts each option picture to shape with one shared mask and paints the pictures in a column.
 */
#include "mainwindow/option_images.h"

#include <QPainter>

#include "mainwindow/command_ids.h"
#include "ui/pictures.h"

namespace pagehaul {

QImage apply_mask(const QImage& image, const QImage& mask) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  const QImage m = mask.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      // Pixels beyond the mask's edge count as transparent, so a smaller mask crops the picture;
      // grey levels split at 128.
      const bool transparent = x >= m.width() || y >= m.height() || qGray(m.pixel(x, y)) >= 128;
      if (transparent) line[x] = 0;
    }
  }
  return out;
}

void paint_option_images(QPainter& painter) {
  // Loaded for this drawing and released afterwards, as the pictures are cheap to paint.
  const QImage mask = load_bitmap(ids::kBitmapMask);
  for (int k = 0; k < kOptionImageCount; ++k) {
    // Picture and position both follow k: k = 3 loads 140 and draws it at y = 132 + 174 = 306.
    const QImage image = apply_mask(load_bitmap(ids::kBitmapOptionFirst + k), mask);
    painter.drawImage(QPoint(kOptionImageX, kOptionImageTop + kOptionImageStep * k), image);
  }
}

}  // namespace pagehaul
