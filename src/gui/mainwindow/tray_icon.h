#pragma once
// The main window's icon in the notification area with its tip and its four-entry
// menu. GUI thread only.
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

#include "mainwindow/main_menu.h"

namespace pagehaul {

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  // run: carries out a command on the main window; floating_visible: whether the
  // floating window shows (ticks "悬浮窗").
  TrayIcon(QWidget* owner, CommandHandler run, std::function<bool()> floating_visible);
  ~TrayIcon() override;

  void add();
  void remove();
  // True while the icon is shown in a notification area that exists.
  bool present() const;
  QMenu* menu() const { return menu_; }
  QSystemTrayIcon* icon() const { return icon_; }
  // The mouse handler: a left click shows or hides the main window.
  void on_activated(QSystemTrayIcon::ActivationReason reason);

 private:
  QWidget* owner_;
  CommandHandler run_;
  std::function<bool()> floating_visible_;
  QMenu* menu_;
  QSystemTrayIcon* icon_;
};

}  // namespace pagehaul
