#include "ui/tool_dlg.h"

#include <QTimer>

#include "ui/true_color_toolbar.h"

namespace pagehaul {
namespace {

constexpr int kToolbarBottom = 72;
constexpr int kRightGap = 2;

}  // namespace

CToolDlg::CToolDlg(std::function<void(int command)> main_window_command, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), main_window_command_(std::move(main_window_command)) {
  setObjectName(QStringLiteral("136"));
  toolbar_ = create_command_toolbar(false, this);
  toolbar_->move(0, 0);
  connect(toolbar_, &CTrueColorToolBar::command, this, [this](int command) {
    QTimer::singleShot(0, this, [this, command] {
      if (main_window_command_) main_window_command_(command);
    });
  });
}

void CToolDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!toolbar_) return;
  const QPoint at = toolbar_->pos();
  toolbar_->setGeometry(at.x(), at.y(), width() - at.x() - kRightGap, kToolbarBottom - at.y());
}

}  // namespace pagehaul
