#pragma once
// The main window's menu bar and the tray icon's menu. Every item carries its
// command id as object name; choosing it calls the owner's command handler.
// GUI thread only.
#include <QMenu>
#include <QMenuBar>
#include <functional>

#include "mainwindow/command_ids.h"

namespace pagehaul {

using CommandHandler = std::function<void(ids::Command command)>;

// "系统", "设置" (with "换肤"), "高级", "蓝莓枝系列软件". Items 40008, 40005 and 40004
// carry check marks.
QMenuBar* build_main_menu(QWidget* parent, const CommandHandler& run);

// "显示/隐藏" (40009), "悬浮窗" (40008, checkable), a separator, "退出" (1).
QMenu* build_tray_menu(QWidget* parent, const CommandHandler& run);

// The action of a command in a menu bar or menu tree; nullptr when there is none.
QAction* find_command(const QWidget* menus, ids::Command command);

}  // namespace pagehaul
