/*
 * Paints a push button by hand, from rounded border to caption. The enter and leave handlers
 * record the hover state and ask for a repaint; paintEvent then combines that state with the
 * button's focus, default and pressed flags to choose gradient, frame and font size. Painting runs
 * back to front, border, gradient, hover frame, caption, because later steps cover earlier ones.
 */
#include "ui/super_button.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <algorithm>

namespace pagehaul {
namespace {

constexpr int kEdge = 2;  // the 3-D edge width and height of the platform
const QColor kPenA(250, 202, 106);
const QColor kPenB(238, 166, 22);
const QColor kPenC(252, 210, 121);
const QColor kPenD(229, 151, 0);
constexpr int kPenWideAB = 5;
constexpr int kPenWideCD = 4;
constexpr int kCaptionMax = 259;

void line(QPainter& p, const QColor& colour, int width, QPoint from, QPoint to) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
  // The segment stops one pixel before its end point.
  const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
  // From (2, 20) to (2, 5) the step is (0, -1), so drawing ends at (2, 6).
  p.drawLine(from, to - step);
}

}  // namespace

CSuperButton::CSuperButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setAttribute(Qt::WA_Hover);
}

int CSuperButton::text_point_size() const {
  if (text_style_ == kStyleSmall) return hover_ ? 12 : 10;
  return hover_ ? 20 : 16;
}

// The clamp turns an index outside the range into an end colour. At k = 63 without hover, red and
// green are 255 - 21 = 234 and plain blue is 255 - 12 = 243, which gives the bluish tint.
QColor CSuperButton::gradient_colour(int k, bool hover, bool emphasised) {
  k = std::clamp(k, 0, 63);
  int rg, b;
  if (hover) {
    rg = 255 - k / 4;
    b = emphasised ? 255 - k / 3 : 255 - k / 5;
  } else {
    rg = 255 - k / 3;
    b = emphasised ? 255 - k / 4 : 255 - k / 5;
  }
  return QColor(rg, rg, b);
}

void CSuperButton::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QPushButton::enterEvent(event);
}

void CSuperButton::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QPushButton::leaveEvent(event);
}

void CSuperButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
  p.setRenderHint(QPainter::Antialiasing, false);

  const bool pressed = isDown();
  emphasised_ = hasFocus() || pressed || isDefault();
  // Inner rectangle in the platform's exclusive right/bottom convention.
  const int left = r.left() + kEdge, top = r.top() + kEdge;
  const int right = r.left() + r.width() - kEdge, bottom = r.top() + r.height() - kEdge;
  const int h = bottom - top;

  p.fillRect(QRect(QPoint(left + 1, top - 1), QPoint(right - 2, top - 1)), gradient_colour(0, hover_, emphasised_));
  // A QRect made from two points includes both corners, so in a button 100 wide, with left 2 and
  // right 98, columns 1 to 98 are filled and 0 and 99 stay with the border. The index stays below
  // 63 here; the strip after the loop adds the last colour.
  for (int row = 0; row < h; ++row)
    p.fillRect(QRect(QPoint(left - 1, top + row), QPoint(right, top + row)),
               gradient_colour(gradient_row_index(row, h), hover_, emphasised_));
  p.fillRect(QRect(QPoint(left + 1, bottom), QPoint(right - 2, bottom)), gradient_colour(63, hover_, emphasised_));

  if (hover_) {
    // A press swaps the colours within each pair, so light and dark change sides.
    line(p, pressed ? kPenB : kPenA, kPenWideAB, {left, bottom - 1}, {left, top + 1});
    line(p, pressed ? kPenA : kPenB, kPenWideAB, {right - 1, bottom - 1}, {right - 1, top});
    line(p, pressed ? kPenD : kPenC, kPenWideCD, {left - 1, top}, {right - 2, top});
    line(p, pressed ? kPenC : kPenD, kPenWideCD, {left, bottom}, {right - 1, bottom});
  }

  QFont font(QStringLiteral("Arial"));
  font.setPointSize(text_point_size());
  p.setFont(font);
  const QString caption = text().left(kCaptionMax);
  const QFontMetrics fm(font);
  // Measured without the mnemonic marks, which are not drawn: "&Start" is centred by the width of
  // "Start".
  const QString shown = QString(caption).remove(QLatin1Char('&'));
  const int x = (left + right) / 2 - fm.horizontalAdvance(shown) / 2 + (pressed ? 2 : 0);
  const int y = (top + bottom) / 2 - fm.height() / 2 + (pressed ? 2 : 0);
  const QRect text_rect(x, y, fm.horizontalAdvance(shown) + 2, fm.height());
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine;
  if (isEnabled()) {
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(text_rect, flags, caption);
  } else {
    // Embossed: a light copy one pixel down-right under a grey one.
    p.setPen(Qt::white);
    p.drawText(text_rect.translated(1, 1), flags, caption);
    p.setPen(QColor(128, 128, 128));
    p.drawText(text_rect, flags, caption);
  }
  p.restore();
}

}  // namespace pagehaul
