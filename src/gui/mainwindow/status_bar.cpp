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
    p.drawText(r.adjusted(4, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fontMetrics().elidedText(texts_[i], Qt::ElideRight, r.width() - 7));
  }
}

}  // namespace pagehaul
