#pragma once
// Connects the main window to the core: its commands to the session
// controller, its start-up and shutdown steps to the settings store, the
// history and the engine.
#include "mainwindow/pagehaul_dlg.h"

namespace pagehaul {

class SessionController;

// All callbacks run on the GUI thread.
CPagehaulDlg::Hooks session_hooks(Context& ctx, SessionController& controller, CPagehaulDlg& dialog);

}  // namespace pagehaul
