#pragma once
// The toolbar strip: a borderless popup that carries the six-button command
// toolbar and hands every button to the main window as the same command. The
// floating window opens it under itself. GUI thread only.
#include <QWidget>
#include <functional>

#include "mainwindow/command_ids.h"

namespace pagehaul {

class CTrueColorToolBar;

class CToolDlg : public QWidget {
  Q_OBJECT
 public:
  // main_window_command: runs a command on the application's main window. It is
  // posted, so the strip has closed its own handling before the command runs.
  explicit CToolDlg(std::function<void(ids::Command command)> main_window_command, QWidget* parent = nullptr);

  CTrueColorToolBar* toolbar() const { return toolbar_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::function<void(ids::Command)> main_window_command_;
  CTrueColorToolBar* toolbar_ = nullptr;
};

}  // namespace pagehaul
