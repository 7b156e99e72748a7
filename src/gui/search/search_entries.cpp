/*
 * Paints the search button's icon at run time and hooks searching into a window: a toolbar button
 * when there is a toolbar, and a shortcut in either case. Here only the shortcut is tied to run;
 * the button carries the command number.
 */
#include "search/search_entries.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>

#include "search/search_texts.h"
#include "ui/true_color_toolbar.h"

namespace pagehaul {

QIcon search_icon(int size) {
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // Every measure is a share of size: at 100 the lens has radius 28 around (42, 42).
  const qreal r = size * 0.28;
  const QPointF centre(size * 0.42, size * 0.42);
  p.setPen(QPen(QColor(40, 90, 160), size * 0.09));
  p.setBrush(QColor(200, 225, 250));
  p.drawEllipse(centre, r, r);
  p.setPen(QPen(QColor(120, 70, 30), size * 0.13, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(centre.x() + r * 0.75, centre.y() + r * 0.75), QPointF(size * 0.86, size * 0.86));
  return QIcon(picture);
}

void add_search_entries(QWidget* window, CTrueColorToolBar* toolbar, int command, const std::function<void()>& run) {
  if (toolbar) {
    QAction* button = toolbar->add_command(command, QString::fromUtf8(texts::kSearchCommand), -1);
    button->setIcon(search_icon(toolbar->iconSize().width()));
  }
  auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), window);
  find->setObjectName(QStringLiteral("search_shortcut"));
  QObject::connect(find, &QShortcut::activated, window, run);
}

}  // namespace pagehaul
