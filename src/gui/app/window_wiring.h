#pragma once
// The one place where the program's windows meet the core: what each window
// asks for, and who carries it out. Every connection runs on the GUI thread.
#include "control/session_events.h"

namespace pagehaul {

struct Context;
class GuiWindowPort;
class AuxiliaryWindows;
class CPagehaulDlg;
class DesktopOpener;
class Indexer;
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

// A session request from what the main window shows: its address, kind boxes and depth.
Request request_from_window(GuiWindowPort& port);
// "搜索": the search window, made at its first use and owned by the main
// window; it reads the index the indexer writes, opens pages and live addresses
// in the built-in browser and folders on the desktop. The indexer must outlive
// the main window.
void connect_search_window(Context& ctx, Indexer& indexer, AuxiliaryWindows& auxiliary, DesktopOpener& opener,
                           CPagehaulDlg& main);

// A target nothing on the desktop could open is told in the main window.
void connect_desktop_opener(DesktopOpener& opener, CPagehaulDlg& main);

}  // namespace pagehaul
