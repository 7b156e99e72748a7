#pragma once
// The toolbar strip: a borderless window the floating window opens under itself,
// carrying the program's six-button command toolbar. Every button is handed on
// unchanged to the main window; the strip itself changes nothing.
//
// GUI thread only.
#include <QDialog>
#include <functional>

class QToolBar;

namespace pagehaul {

class CToolDlg : public QDialog {
  Q_OBJECT
 public:
  // Where the buttons' commands go (the main window's command table).
  using CommandSink = std::function<void(int command)>;

  explicit CToolDlg(QWidget* parent = nullptr);

  void set_command_sink(CommandSink sink) { sink_ = std::move(sink); }
  QToolBar* toolbar() const { return toolbar_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void forward(int command);

  QToolBar* toolbar_ = nullptr;
  CommandSink sink_;
};

}  // namespace pagehaul
