#include "floating/tool_dlg.h"

#include <QKeyEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace pagehaul {
namespace {

constexpr int kToolbarBottom = 72;
constexpr int kRightGap = 2;

struct Button {
  int command;
  const char* text;
};
constexpr Button kButtons[] = {
    {1010, "开始"}, {1023, "停止"}, {1024, "批量下载"}, {40023, "定时下载"}, {1032, "在线浏览"}, {1031, "查看结果"},
};

}  // namespace

CToolDlg::CToolDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("136"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName(QStringLiteral("59392"));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toolbar_->setContentsMargins(4, 4, 0, 0);
  for (const Button& b : kButtons) {
    QAction* action = toolbar_->addAction(QString::fromUtf8(b.text));
    action->setObjectName(QString::number(b.command));
    connect(action, &QAction::triggered, this, [this, id = b.command] { forward(id); });
  }
}

void CToolDlg::forward(int command) {
  // Posted, as a command from another window is: the main window runs it after
  // the button has been released.
  QTimer::singleShot(0, this, [this, command] {
    if (sink_) sink_(command);
  });
}

void CToolDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (!toolbar_) return;
  const QPoint at = toolbar_->pos();
  toolbar_->setGeometry(at.x(), at.y(), width() - at.x() - kRightGap, kToolbarBottom - at.y());
}

void CToolDlg::keyPressEvent(QKeyEvent* event) {
  // The strip hides only by its owner's rules; Enter and Escape do nothing.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace pagehaul
