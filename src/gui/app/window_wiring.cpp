#include "app/window_wiring.h"

#include <QMetaObject>
#include <QPointer>
#include <limits>
#include <memory>
#include <vector>

#include "app/auxiliary_windows.h"
#include "app/desktop_opener.h"
#include "app/update_check_report.h"
#include "browser/explorer_dlg.h"
#include "control/context.h"
#include "control/download_queue.h"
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

namespace {

// Hands a session's end to the window's GUI thread.
class SessionEndToWindow final : public QObject, public SessionObserver {
 public:
  SessionEndToWindow(CPagehaulDlg* window, std::function<void(const SessionOutcome&)> show)
      : QObject(window), window_(window), show_(std::move(show)) {}
  void on_ended(const SessionOutcome& outcome) override {
    QMetaObject::invokeMethod(
        window_, [show = show_, outcome] { show(outcome); }, Qt::QueuedConnection);
  }

 private:
  CPagehaulDlg* window_;
  std::function<void(const SessionOutcome&)> show_;
};

}  // namespace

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
  // The core's update worker, with a check that could not reach the server told.
  Context* checked = &ctx;
  WindowPort* port = &main.port();
  QObject::connect(&main, &CPagehaulDlg::update_check_requested, &main, [checked, session, port] {
    if (!session->running()) start_update_check(*checked, *port);
  });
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

void connect_session_hooks(Context& ctx, SessionController& controller, CPagehaulDlg& main) {
  constexpr std::size_t kWholeQueue = std::numeric_limits<std::size_t>::max();
  Context* context = &ctx;
  SessionController* session = &controller;
  CPagehaulDlg* window = &main;
  // Run on the GUI thread when the running session has ended; GUI thread only.
  auto at_end = std::make_shared<std::vector<std::function<void()>>>();

  // The session's end reaches the window on the GUI thread (the observer is
  // called on the session's driver thread); owned by the window, whose end
  // stops every session before it goes. A posted call to a window that is
  // being destroyed is dropped with it.
  auto* end = new SessionEndToWindow(window, [window, at_end](const SessionOutcome& outcome) {
    window->show_session_end(QString::fromStdString(summary_text(outcome)));
    std::vector<std::function<void()>> waiting;
    waiting.swap(*at_end);
    for (auto& then : waiting) then();
  });
  controller.add_observer(*end);

  CPagehaulDlg::SessionHooks hooks;
  hooks.running = [session] { return session->running(); };
  hooks.stop_for_quit = [context, session, at_end](std::function<void()> then) {
    if (!session->running()) {
      then();
      return;
    }
    // Quitting leaves what a kill leaves: the crawl's addresses still waiting
    // stay in the queue for the next start to offer. Stop empties the queue, so
    // they are written back once the session has ended. A list run keeps its
    // list the way it always does (the window state's schedule).
    std::vector<std::string> waiting;
    if (context->crawl.queue_state.load() != kListRun) waiting = queue_peek(*context, kWholeQueue);
    at_end->push_back([context, waiting = std::move(waiting), then = std::move(then)] {
      if (!waiting.empty()) queue_write_list(*context, waiting);
      then();
    });
    session->stop();
  };
  hooks.pending_crawl = [context]() -> int {
    // A pending batch or timed list is the list timer's to resume.
    if (context->timed_run.repeat_count.is_pending() || !queue_exists(*context)) return 0;
    return queue_pending_count(*context);
  };
  hooks.resume_crawl = [context, session] {
    const std::vector<std::string> waiting = queue_peek(*context, kWholeQueue);
    if (waiting.empty() || session->running()) return;
    // Worked off as a batch list, the road a confirmed batch list dialog takes:
    // each waiting address once, at its own level.
    if (!queue_write_list(*context, waiting)) return;
    context->timed_run.repeat_count = ListSchedule::unlimited();
    session->batch_confirmed();
  };
  hooks.discard_crawl = [context] { queue_delete(*context); };
  main.set_session_hooks(std::move(hooks));
}

void connect_auxiliary_windows(AuxiliaryWindows& auxiliary, SessionController& controller, CPagehaulDlg& main) {
  CExplorerDlg* browser = auxiliary.browser();
  CSuspendDlg* floating = auxiliary.floating();
  SessionController* session = &controller;
  CPagehaulDlg* window = &main;

  // "在线浏览" and "教程" show their address in the built-in browser.
  QObject::connect(&main, &CPagehaulDlg::browse_requested, browser, &CExplorerDlg::OpenAddress);
  // "下载此页" in the browser starts the main window's download of it.
  QObject::connect(browser, &CExplorerDlg::download_requested, &main, &CPagehaulDlg::download_address);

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
