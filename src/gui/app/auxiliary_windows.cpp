/*
 * Owns the browser and floating windows from construction until close() or destruction, whichever
 * comes first.
 */
#include "app/auxiliary_windows.h"

#include <QGuiApplication>
#include <QScreen>

#include "browser/explorer_dlg.h"
#include "floating/suspend_dlg.h"

namespace pagehaul {

constexpr int kFloatingFromRight = 720;
constexpr int kFloatingTop = 420;

AuxiliaryWindows::AuxiliaryWindows(Context& ctx)
    : browser_(std::make_unique<CExplorerDlg>()), floating_(std::make_unique<CSuspendDlg>(ctx)) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screen_width = screen ? screen->geometry().width() : 0;
  // Placed before show() so it first appears there: a 1920-pixel-wide screen gives left 1200.
  floating_->move_to(screen_width - kFloatingFromRight, kFloatingTop);
  floating_->show();
}

AuxiliaryWindows::~AuxiliaryWindows() { close(); }

// Resetting an empty pointer does nothing, so the destructor can follow an earlier close().
void AuxiliaryWindows::close() {
  browser_.reset();
  floating_.reset();
}

}  // namespace pagehaul
