#include "ui/tool_dlg.h"

#include <QLayout>
#include <QTimer>
#include <algorithm>

#include "ui/true_color_toolbar.h"

namespace pagehaul {
namespace {

constexpr int kToolbarBottom = 72;
constexpr int kRightGap = 2;
constexpr int kFullButton = 69;

}  // namespace

CToolDlg::CToolDlg(std::function<void(ids::Command command)> main_window_command, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), main_window_command_(std::move(main_window_command)) {
  setObjectName(QStringLiteral("136"));
  toolbar_ = create_command_toolbar(false, this);
  toolbar_->move(0, 0);
  toolbar_->setContentsMargins(0, 0, 0, 0);
  if (toolbar_->layout()) {
    toolbar_->layout()->setSpacing(0);
    toolbar_->layout()->setContentsMargins(0, 0, 0, 0);
  }
  // The toolbar carries its buttons' commands as numbers.
  connect(toolbar_, &CTrueColorToolBar::command, this, [this](int number) {
    QTimer::singleShot(0, this, [this, command = static_cast<ids::Command>(number)] {
      if (main_window_command_) main_window_command_(command);
    });
  });
}

void CToolDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!toolbar_) return;
  const QPoint at = toolbar_->pos();
  const int bar_width = width() - at.x() - kRightGap;
  toolbar_->setGeometry(at.x(), at.y(), bar_width, kToolbarBottom - at.y());
  // The strip (398 pixels) is narrower than six full-size buttons: narrow them
  // so that every command stays on the strip instead of behind an overflow arrow.
  const int count = static_cast<int>(toolbar_->actions().size());
  if (count > 0) {
    const int per_button = std::min(kFullButton, bar_width / count);
    toolbar_->set_button_size(QSize(per_button, kFullButton));
  }
}

}  // namespace pagehaul
