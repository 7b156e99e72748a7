/*
 * Shows the contact box, whose two links are text painted by the dialog and not widgets of their
 * own. Two empty labels define where the links lie; record_link_rects copies their geometry, and
 * painting, hover and click handling all work from those two rectangles. Link clicks and the
 * "了解更多" button pass an address to the open_ callback, so the box itself launches nothing.
 */
#include "ui/contact_dlg.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "mainwindow/command_ids.h"
#include "mainwindow/dialog_units.h"
#include "ui/about_dlg.h"
#include "ui/maker_site.h"
#include "ui/pictures.h"

namespace pagehaul {
namespace {

constexpr int kLinkFontPixels = 16;
const QColor kLinkBlue(0, 0, 255);

// The parent owns the label. Without an id the label stays unnamed and findChild cannot look it up
// by name.
QLabel* add_static(QWidget* parent, const char* text, QRect where, const char* id = nullptr) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(where);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (id) label->setObjectName(QString::fromUtf8(id));
  return label;
}

}  // namespace

// The callback has to hold a target: calling an empty std::function throws std::bad_function_call.
CContactDlg::CContactDlg(std::function<void(const QString&)> open, QWidget* parent)
    : QDialog(parent), open_(std::move(open)) {
  setWindowTitle(QString::fromUtf8("联系方式"));
  setFixedSize(dlu_size(218, 106));
  paint_boxes_grey(this);
  setWindowIcon(program_icon());
  // Without tracking, move events arrive only while a button is held, and the cursor would not
  // change on hover.
  setMouseTracking(true);

  auto* picture = new QLabel(this);
  picture->setPixmap(QPixmap::fromImage(load_bitmap(ids::kBitmapComputer)));
  picture->setGeometry(dlu_rect(10, 8, 39, 30));
  add_static(this, "\n\n打造精品软件！", dlu_rect(60, 4, 140, 40));
  add_static(this, "网址：", dlu_rect(8, 50, 32, 10));
  add_static(this, "EMAIL：", dlu_rect(8, 66, 32, 10));
  // The link areas: empty and transparent, painted over by the box itself.
  for (QLabel* area : {add_static(this, "", dlu_rect(40, 49, 172, 11), "1003"),
                       add_static(this, "", dlu_rect(40, 65, 172, 11), "1002")}) {
    // Mouse events skip the labels and reach the dialog directly, hover moves included, with
    // positions already in its own coordinates.
    area->setAttribute(Qt::WA_TransparentForMouseEvents);
    area->setAutoFillBackground(false);
  }

  auto* more = new QPushButton(QString::fromUtf8("了解更多"), this);
  more->setObjectName(QStringLiteral("1029"));
  more->setDefault(true);
  more->setGeometry(dlu_rect(40, 84, 60, 15));
  connect(more, &QPushButton::clicked, this, [this] { open_(maker::site_address()); });
  auto* close = new QPushButton(QString::fromUtf8("关闭"), this);
  close->setObjectName(QStringLiteral("1"));
  close->setGeometry(dlu_rect(118, 84, 60, 15));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // Has to come after both link labels are created and named, because the lookup result is
  // dereferenced at once.
  record_link_rects();
}

void CContactDlg::record_link_rects() {
  site_rect_ = findChild<QLabel*>(QStringLiteral("1003"))->geometry();
  mail_rect_ = findChild<QLabel*>(QStringLiteral("1002"))->geometry();
}

// Example: left 10 and width 20 accept x from 10 to 30, which is 21 columns, where QRect::contains
// would stop at 29.
bool CContactDlg::in_link(const QRect& area, QPoint point) {
  // The platform's rectangles end after their last pixel; both edges count.
  return point.x() >= area.left() && point.x() <= area.left() + area.width() && point.y() >= area.top() &&
         point.y() <= area.top() + area.height();
}

void CContactDlg::showEvent(QShowEvent* event) {
  // Reads the geometry again, so a label moved after construction still has its link painted and
  // clicked in the right place.
  record_link_rects();
  QDialog::showEvent(event);
}

void CContactDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter p(this);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(kLinkFontPixels);
  font.setBold(true);
  font.setUnderline(true);
  p.setFont(font);
  p.setPen(kLinkBlue);
  const QFontMetrics fm(font);
  // drawText takes the baseline, so adding the ascent puts the top of the text at the top of the
  // area.
  p.drawText(mail_rect_.topLeft() + QPoint(0, fm.ascent()), QString::fromUtf8(maker::kEmail));
  p.drawText(site_rect_.topLeft() + QPoint(0, fm.ascent()), maker::site_address());
}

void CContactDlg::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (in_link(mail_rect_, at) || in_link(site_rect_, at))
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
  QDialog::mouseMoveEvent(event);
}

void CContactDlg::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // The position at release decides. The two areas do not overlap, so the order of the tests does
  // not matter.
  if (event->button() == Qt::LeftButton) {
    if (in_link(mail_rect_, at))
      open_(maker::mail_address());
    else if (in_link(site_rect_, at))
      open_(maker::site_address());
  }
  QDialog::mouseReleaseEvent(event);
}

}  // namespace pagehaul
