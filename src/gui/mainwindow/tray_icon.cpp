/*
 * Builds the notification-area icon with its menu and turns a left click into a command for the
 * callback given at construction; the menu builder receives the same callback. The icon is created
 * hidden, and add and remove only switch its visibility.
 */
#include "mainwindow/tray_icon.h"

#include <QMenu>

#include "mainwindow/command_ids.h"
#include "mainwindow/main_texts.h"
#include "ui/pictures.h"

namespace pagehaul {

TrayIcon::TrayIcon(QWidget* owner, CommandHandler run, std::function<bool()> floating_visible)
    : QObject(owner), owner_(owner), run_(std::move(run)), floating_visible_(std::move(floating_visible)) {
  menu_ = build_tray_menu(owner, run_);
  // The tick is refreshed each time the menu opens, so changes of the floating window need not be
  // reported here.
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    if (QAction* floating = find_command(menu_, ids::Command::kToggleFloating))
      floating->setChecked(floating_visible_ && floating_visible_());
    if (owner_->isVisible()) owner_->activateWindow();
  });
  icon_ = new QSystemTrayIcon(program_icon(), this);
  icon_->setObjectName(QString::number(ids::kTrayIconId));
  icon_->setToolTip(QString::fromUtf8(texts::kTrayTip));
  icon_->setContextMenu(menu_);
  connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::on_activated);
}

TrayIcon::~TrayIcon() { icon_->hide(); }

void TrayIcon::add() { icon_->show(); }
void TrayIcon::remove() { icon_->hide(); }

// Both are asked, since an icon can be set visible on a desktop that has no tray.
bool TrayIcon::present() const { return icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::on_activated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::Trigger) run_(ids::Command::kHideMain);
  // The context menu opens by itself on a right click; other clicks are ignored.
}

}  // namespace pagehaul
