#pragma once
// The one place where the program's windows meet the core: what each window
// asks for, and who carries it out. Every connection runs on the GUI thread.
namespace pagehaul {

struct Context;
class AuxiliaryWindows;
class CPagehaulDlg;
class DesktopOpener;
class SessionController;

// The main window's commands to the session controller and the dialogs of
// settings/, the controller's timers back to it, and the window's end to the
// engine's stop. Call before the window's OnInitDialog.
void connect_main_window(Context& ctx, SessionController& controller, CPagehaulDlg& main);

// What the main window asks of the session before the program ends and at
// start-up (a crawl left unfinished), and the session's end back to the window.
// Sets the controller's session end handler. Call before the window's OnInitDialog.
void connect_session_hooks(Context& ctx, SessionController& controller, CPagehaulDlg& main);

// The browser and the floating window to the main window and the controller;
// the main window's end ends them.
void connect_auxiliary_windows(AuxiliaryWindows& auxiliary, SessionController& controller, CPagehaulDlg& main);

// A target nothing on the desktop could open is told in the main window.
void connect_desktop_opener(DesktopOpener& opener, CPagehaulDlg& main);

}  // namespace pagehaul
