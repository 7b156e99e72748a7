#pragma once
// The two windows the program keeps beside its main dialog: the built-in
// browser (created hidden) and the floating window (shown where start-up puts
// it). They are created before the main dialog and ended by it (window_wiring.h
// connects them). GUI thread only.
#include <memory>

namespace pagehaul {

struct Context;
class CExplorerDlg;
class CSuspendDlg;

class AuxiliaryWindows {
 public:
  // Creates the browser window hidden and shows the floating window at
  // x = screen width - 720, y = 420.
  explicit AuxiliaryWindows(Context& ctx);
  ~AuxiliaryWindows();
  AuxiliaryWindows(const AuxiliaryWindows&) = delete;
  AuxiliaryWindows& operator=(const AuxiliaryWindows&) = delete;

  // The main dialog's end: both windows are ended (closed and deleted).
  void close();

  CExplorerDlg* browser() const { return browser_.get(); }
  CSuspendDlg* floating() const { return floating_.get(); }

 private:
  std::unique_ptr<CExplorerDlg> browser_;
  std::unique_ptr<CSuspendDlg> floating_;
};

}  // namespace pagehaul
