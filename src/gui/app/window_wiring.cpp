#include "app/window_wiring.h"

#include <QPointer>
#include <memory>

#include "app/auxiliary_windows.h"
#include "app/desktop_opener.h"
#include "browser/explorer_dlg.h"
#include "control/context.h"
#include "control/session_controller.h"
#include "floating/suspend_dlg.h"
#include "mainwindow/command_ids.h"
#include "mainwindow/gui_window_port.h"
#include "mainwindow/pagehaul_dlg.h"
#include "mainwindow/session_view.h"
#include "search/search_window.h"
#include "settings/dialog_commands.h"
#include "settings/settings_store.h"

namespace pagehaul {

Request request_from_window(GuiWindowPort& port) {
  Request request;
  request.address = port.address_text();
  request.kinds = port.kind_boxes();
  request.depth = port.depth_index();
  return request;
}

void connect_main_window(Context& ctx, SessionController& controller, CPagehaulDlg& main) {
  SessionController* session = &controller;
  CPagehaulDlg* window = &main;
  Context* context = &ctx;
  controller.add_observer(main.session_view());
  // 开始 starts a session from what the window shows, or stops the running one.
  QObject::connect(&main, &CPagehaulDlg::start_requested, &main, [session, window] {
    if (session->running()) {
      session->stop();
      return;
    }
    show_refusal(window->port(), session->start(request_from_window(window->port())));
  });
  QObject::connect(&main, &CPagehaulDlg::stop_requested, &main, [session] { session->stop(); });
  // A list run takes the kinds and depth the window shows when it starts.
  session->set_list_request_source([window] { return request_from_window(window->port()); });
  QObject::connect(&main, &CPagehaulDlg::result_folder_requested, &main, [session] { session->open_result_folder(); });
  QObject::connect(&main, &CPagehaulDlg::update_check_requested, &main, [session] { session->check_for_update(); });
  QObject::connect(&main, &CPagehaulDlg::auto_shutdown_changed, &main,
                   [session](bool on) { session->set_auto_shutdown(on); });
  // The settings, filter and list dialogs; confirmed list dialogs hand their runs to the controller.
  CPagehaulDlg* owner = &main;
  QObject::connect(&main, &CPagehaulDlg::dialog_requested, &main, [context, session, owner](ids::Command command) {
    run_dialog_command(command, *context, session, owner);
  });
  // The controller's timers tick on the window's port.
  main.port().set_timer_handler([session](TimerId id) { session->on_timer(id); });
  // The window's end stops every engine thread and releases the shared buffers.
  QObject::connect(&main, &CPagehaulDlg::engine_stop_requested, &main, [session] { session->shutdown(); });
}

void connect_auxiliary_windows(AuxiliaryWindows& auxiliary, SessionController& controller, CPagehaulDlg& main) {
  CExplorerDlg* browser = auxiliary.browser();
  CSuspendDlg* floating = auxiliary.floating();
  SessionController* session = &controller;
  CPagehaulDlg* window = &main;

  // "在线浏览" and "教程" show their address in the built-in browser.
  QObject::connect(&main, &CPagehaulDlg::browse_requested, browser, &CExplorerDlg::OpenAddress);

  // The floating window is part of the main window's state, and reaches it back.
  main.set_floating_window(floating);
  QObject::connect(floating, &CSuspendDlg::command_requested, &main, &CPagehaulDlg::run_command);
  QObject::connect(floating, &CSuspendDlg::main_window_toggle_requested, &main,
                   [window] { window->run_command(ids::Command::kHideMain); });
  QObject::connect(floating, &CSuspendDlg::end_requested, &main,
                   [window] { window->run_command(ids::Command::kExit); });
  QObject::connect(floating, &CSuspendDlg::message_requested, &main,
                   [window](const QString& text) { window->message_box(text.toStdString()); });
  QObject::connect(floating, &CSuspendDlg::menu_check_changed, &main, &CPagehaulDlg::set_menu_check);
  QObject::connect(floating, &CSuspendDlg::list_run_requested, &main, [session] { session->start_list_run(); });

  // The main window's end ends both windows.
  QObject::connect(&main, &CPagehaulDlg::ending, &main, [&auxiliary] { auxiliary.close(); });
}

void connect_search_window(Context& ctx, Indexer& indexer, AuxiliaryWindows& auxiliary, DesktopOpener& opener,
                           CPagehaulDlg& main) {
  auto window = std::make_shared<QPointer<SearchWindow>>();
  Context* context = &ctx;
  Indexer* writer = &indexer;
  CExplorerDlg* browser = auxiliary.browser();
  DesktopOpener* desktop = &opener;
  CPagehaulDlg* owner = &main;
  QObject::connect(&main, &CPagehaulDlg::search_requested, &main, [=] {
    if (!*window) {
      // The save root a rebuild reads: the one the next download would save to.
      auto* made = new SearchWindow(
          *writer, [context] { return effective_settings_of(*context).save_root.str(); }, owner);
      QObject::connect(made, &SearchWindow::browse_requested, browser, &CExplorerDlg::OpenAddress);
      QObject::connect(made, &SearchWindow::desktop_open_requested, desktop, &DesktopOpener::open);
      *window = made;
    }
    (*window)->show_for_search();
  });
}

void connect_desktop_opener(DesktopOpener& opener, CPagehaulDlg& main) {
  CPagehaulDlg* window = &main;
  QObject::connect(&opener, &DesktopOpener::failed, &main, [window](const QUrl& url) {
    window->message_box(DesktopOpener::no_handler_text(url).toStdString());
  });
}

}  // namespace pagehaul
