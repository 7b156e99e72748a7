#pragma once
// The two windows the program keeps beside its main dialog: the built-in
// browser (created hidden) and the floating window (shown where start-up puts
// it), and how the main dialog reaches them. They are created before the main
// dialog and ended by it. GUI thread only.
#include <functional>
#include <memory>

#include "mainwindow/pagehaul_dlg.h"

namespace pagehaul {

struct Context;
class CExplorerDlg;
class CSuspendDlg;
class SessionController;

class AuxiliaryWindows {
 public:
  // Creates the browser window hidden and shows the floating window at
  // x = screen width - 720, y = 420.
  explicit AuxiliaryWindows(Context& ctx);
  ~AuxiliaryWindows();
  AuxiliaryWindows(const AuxiliaryWindows&) = delete;
  AuxiliaryWindows& operator=(const AuxiliaryWindows&) = delete;

  // Joins the windows to the main dialog: "在线浏览" opens the browser, the
  // floating window's calls of the core go through the dialog's port, and the
  // floating window's menu, strip and drop target reach the dialog. The
  // controller starts the list runs of dropped addresses (may be null).
  // Fills the hooks that belong to these windows; call before set_hooks.
  void attach(CPagehaulDlg& dialog, CPagehaulDlg::Hooks& hooks, SessionController* controller);

  // The main dialog's end: both windows are ended (closed and deleted).
  void close();

  CExplorerDlg* browser() const { return browser_.get(); }
  CSuspendDlg* floating() const { return floating_.get(); }

 private:
  class FloatingLink;

  std::unique_ptr<CExplorerDlg> browser_;
  std::unique_ptr<CSuspendDlg> floating_;
  std::unique_ptr<FloatingLink> link_;
};

}  // namespace pagehaul
