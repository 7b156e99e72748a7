#include "floating/suspend_dlg.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QUrl>

#include "base/utf8.h"
#include "control/context.h"
#include "control/download_queue.h"
#include "floating/arrow_pictures.h"
#include "mainwindow/command_ids.h"
#include "mainwindow/main_texts.h"
#include "ui/tool_dlg.h"

namespace pagehaul {
namespace {

constexpr double kOpacity = 224.0 / 255.0;
constexpr int kCornerEllipse = 6;
const QColor kBackground(20, 69, 225);
const QColor kIndicator(238, 238, 238);
constexpr QPoint kArrowAt(7, 5);
constexpr QPoint kArrowLift(2, -2);

}  // namespace

CSuspendDlg::CSuspendDlg(Context& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("106"));
  // A tool window: always on top, no frame, no taskbar button.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowOpacity(kOpacity);
  setMouseTracking(true);
  setAcceptDrops(true);
  resize(kFloatingWidth, kFloatingHeight);

  // A top-level window of its own, no parent, and a tool window: it stays until
  // the strip timer (check_strip) or a drag hides it, wherever the user clicks meanwhile.
  strip_ = new CToolDlg([this](ids::Command command) { Q_EMIT command_requested(command); });
  strip_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  strip_->resize(kStripWidth, kStripHeight);

  connect(&indicator_timer_, &QTimer::timeout, this, [this] { advance_indicator(); });
  indicator_timer_.start(ctx_.timings.floating_indicator_period);
  connect(&strip_timer_, &QTimer::timeout, this, [this] { check_strip(); });
}

CSuspendDlg::~CSuspendDlg() { delete strip_; }

void CSuspendDlg::ToggleVisible() {
  if (ctx_.window_state.byte(WindowStateRecord::kFloatingShown)) {
    hide();
  } else {
    showNormal();
    raise();
    activateWindow();
  }
  const bool shown = ctx_.window_state.byte(WindowStateRecord::kFloatingShown) == 0;
  ctx_.window_state.set_byte(WindowStateRecord::kFloatingShown, shown ? 1 : 0);
}

WindowRect CSuspendDlg::window_rect() const {
  const QRect r = frameGeometry();
  return WindowRect{r.left(), r.top(), r.width(), r.height()};
}

void CSuspendDlg::move_to(int left, int top) { setGeometry(left, top, kFloatingWidth, kFloatingHeight); }

QRect CSuspendDlg::screen_area() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
}

void CSuspendDlg::advance_indicator() {
  if (!ctx_.session.running.load()) {
    bars_ = kMaxBars;
  } else {
    bars_ = bars_ >= kMaxBars ? 0 : bars_ + 1;
  }
  update();
}

void CSuspendDlg::check_strip() {
  if (!strip_shown_) {
    strip_timer_.stop();
    return;
  }
  if (strip_->frameGeometry().contains(QCursor::pos())) return;  // checked again in a second
  hide_strip();
}

QRect strip_geometry(const QRect& floating, const QRect& screen) {
  QRect strip(floating.left(), floating.bottom() + 1 + kStripGap, kStripWidth, kStripHeight);
  if (strip.bottom() > screen.bottom()) strip.moveBottom(floating.top() - 1 - kStripGap);
  if (strip.right() > screen.right()) strip.moveRight(screen.right());
  if (strip.left() < screen.left()) strip.moveLeft(screen.left());
  if (strip.top() < screen.top()) strip.moveTop(screen.top());
  return strip;
}

void CSuspendDlg::show_strip() {
  const QRect r = frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(r.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  strip_->setGeometry(screen ? strip_geometry(r, screen->availableGeometry())
                             : QRect(r.left(), r.bottom() + 1 + kStripGap, kStripWidth, kStripHeight));
  strip_->show();
  strip_shown_ = true;
}

void CSuspendDlg::hide_strip() {
  strip_->hide();
  strip_shown_ = false;
  strip_timer_.stop();
}

QMenu* CSuspendDlg::create_menu() {
  auto* menu = new QMenu(this);
  menu->addAction(QString::fromUtf8(kHideFloatingItem), this,
                  [this] { run_menu_command(ids::Command::kToggleFloating); })
      ->setObjectName(ids::object_name(ids::Command::kToggleFloating));
  menu->addAction(QString::fromUtf8(texts::kExit), this, [this] { run_menu_command(ids::Command::kExit); })
      ->setObjectName(ids::object_name(ids::Command::kExit));
  return menu;
}

void CSuspendDlg::run_menu_command(ids::Command command) {
  if (command == ids::Command::kToggleFloating) {
    // Through the main window's own command when there is one, so that its menu
    // check mark follows the window.
    if (isSignalConnected(QMetaMethod::fromSignal(&CSuspendDlg::command_requested))) {
      Q_EMIT command_requested(ids::Command::kToggleFloating);
    } else {
      ToggleVisible();
    }
  } else if (command == ids::Command::kExit) {
    Q_EMIT end_requested();
  }
}

void CSuspendDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  // Arrow area: lightest at the top and bottom rows, darkest in the middle.
  for (int i = 0; i <= 13; ++i) {
    p.setPen(QColor(69 - 3 * i, 122 - 3 * i, 229 - i));
    p.drawLine(0, i, kArrowAreaRight - 1, i);
    p.drawLine(0, 27 - i, kArrowAreaRight - 1, 27 - i);
  }
  // Indicator: bar j stands 2 + 2j pixels high on y = 20, two pixels wide.
  for (int j = 0; j < bars_; ++j) p.fillRect(QRect(77 + 4 * j, 19 - 2 * j, 2, 2 + 2 * j), kIndicator);
  static const QImage arrow = masked_arrow();
  p.drawImage(arrow_lifted_ ? kArrowAt + kArrowLift : kArrowAt, arrow);
}

void CSuspendDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width(), height()), kCornerEllipse / 2.0, kCornerEllipse / 2.0);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CSuspendDlg::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!arrow_lifted_ && at.x() < kArrowAreaRight) {
    arrow_lifted_ = true;
    update();
  }
  if (!dragging_) return;
  QRect r = frameGeometry().translated(at - press_point_);
  const QRect screen = screen_area();
  if (r.left() < screen.left()) r.moveLeft(screen.left());
  if (r.top() < screen.top()) r.moveTop(screen.top());
  if (r.right() > screen.right()) r.moveRight(screen.right());
  if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
  move(r.topLeft());
  setCursor(Qt::SizeAllCursor);
  if (strip_shown_) hide_strip();
}

void CSuspendDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  press_point_ = event->position().toPoint();
  press_cursor_ = event->globalPosition().toPoint();
  strip_timer_.stop();
}

void CSuspendDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    raise();
    activateWindow();
    QMenu* menu = create_menu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  unsetCursor();
  // A click, not a drag: the pointer is where it went down.
  if (event->position().x() <= kArrowAreaRight && event->globalPosition().toPoint() == press_cursor_ && !strip_shown_)
    show_strip();
}

void CSuspendDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  // Takes the place of the second press: no drag starts here.
  if (event->button() != Qt::LeftButton || event->position().x() <= kArrowAreaRight) return;
  Q_EMIT main_window_toggle_requested();
}

void CSuspendDlg::leaveEvent(QEvent* event) {
  QDialog::leaveEvent(event);
  arrow_lifted_ = false;  // dropped back at the next repaint
  dragging_ = false;
  strip_timer_.start(kStripCheckMs);
}

void CSuspendDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

QString dropped_address(const QMimeData* data) {
  // A dragged link carries its address as text/uri-list and its caption as
  // text/plain: the address is the one to queue.
  if (data->hasUrls()) {
    for (const QUrl& url : data->urls())
      if (url.isValid() && !url.isEmpty()) return url.toString();
  }
  return data->hasText() ? data->text() : QString();
}

void CSuspendDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (dropped_address(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->setDropAction(event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
  event->accept();
}

void CSuspendDlg::dragMoveEvent(QDragMoveEvent* event) {
  // With Ctrl held the drop is refused.
  if (dropped_address(event->mimeData()).isEmpty() || (event->modifiers() & Qt::ControlModifier)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void CSuspendDlg::dropEvent(QDropEvent* event) {
  const QString address = dropped_address(event->mimeData());
  if (address.isEmpty() || (event->modifiers() & Qt::ControlModifier)) {
    event->ignore();
    return;
  }
  if (queue_dropped(address)) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

bool CSuspendDlg::queue_dropped(const QString& text) {
  const std::string address(cut_utf8(text.toStdString(), kMaxDroppedBytes));
  if (address.empty()) return false;
  if (queue_contains(ctx_, address)) {
    // Shown once the drop has ended: the dragging program is not kept waiting.
    QTimer::singleShot(0, this, [this] {
      if (isSignalConnected(QMetaMethod::fromSignal(&CSuspendDlg::message_requested))) {
        Q_EMIT message_requested(QString::fromUtf8(kAlreadyQueued));
      } else {
        QMessageBox::information(this, QString::fromUtf8(texts::kTitle), QString::fromUtf8(kAlreadyQueued));
      }
    });
    return true;
  }
  // Refused addresses (line breaks, separator bytes) and write failures leave
  // the queue as it was, start nothing and refuse the drop.
  if (!queue_append_entry(ctx_, address)) return false;
  // The same pause the list dialogs leave before a run starts.
  QTimer::singleShot(ctx_.timings.after_list_dialog, this, [this] {
    ctx_.window_state.set_byte(WindowStateRecord::kAutoOpen, 0);
    Q_EMIT menu_check_changed(ids::Command::kAutoOpen, false);
    if (!ctx_.session.running.load()) Q_EMIT list_run_requested();
  });
  return true;
}

}  // namespace pagehaul
