#include "mainwindow/status_bar.h"

#include <QPainter>

namespace pagehaul {

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {}

void StatusBar::set_parts(const std::vector<int>& right_edges) {
  rights_ = right_edges;
  while (texts_.size() < static_cast<qsizetype>(rights_.size())) texts_.append(QString());
  update();
}

void StatusBar::set_text(int part, const QString& text) {
  if (part < 0 || part >= part_count()) return;
  texts_[part] = text;
  update();
}

QString StatusBar::text(int part) const { return (part >= 0 && part < part_count()) ? texts_[part] : QString(); }

QRect StatusBar::text_rect(int part) const { return part_rect(part).adjusted(0, 2, -2, 0).adjusted(4, 0, -3, 0); }

QFont StatusBar::part_font(int part) const {
  // A part is as wide as the window's layout makes it; a text longer than that
  // (the timed-run count in part 0) is drawn smaller until it fits, down to
  // the smallest size still readable, and only then cut.
  QFont f = font();
  const QString text = this->text(part);
  const int room = text_rect(part).width();
  if (text.isEmpty() || room <= 0) return f;
  int px = f.pixelSize();
  if (px <= 0) px = qRound(f.pointSizeF() * logicalDpiY() / 72.0);
  while (QFontMetrics(f).horizontalAdvance(text) > room && px > kSmallestTextPixels) {
    f.setPixelSize(--px);
  }
  return f;
}

QRect StatusBar::part_rect(int part) const {
  const int left = part == 0 ? 0 : rights_[part - 1];
  const int right = rights_[part] < 0 ? width() : std::min(rights_[part], width());
  return QRect(left, 0, std::max(0, right - left), height());
}

void StatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor dark = palette().color(QPalette::Window).darker(145);
  const QColor light = palette().color(QPalette::Window).lighter(130);
  for (int i = 0; i < part_count(); ++i) {
    const QRect r = part_rect(i).adjusted(0, 2, -2, 0);
    if (r.width() <= 0) continue;
    // Sunken part: dark upper-left edges, light lower-right edges.
    p.setPen(dark);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(light);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(palette().color(QPalette::WindowText));
    const QFont f = part_font(i);
    p.setFont(f);
    const QRect text_area = text_rect(i);
    p.drawText(text_area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetrics(f).elidedText(texts_[i], Qt::ElideRight, text_area.width()));
  }
}

}  // namespace pagehaul
