/*
 * Builds the table of callbacks through which the dialog reaches the session controller, the
 * settings and the history. Nothing runs while the table is built; each entry does its work when
 * the dialog calls it.
 */
#include "app/session_hooks.h"

#include "context.h"
#include "control/session_controller.h"
#include "engine/address_naming.h"
#include "mainwindow/command_ids.h"
#include "settings/history.h"
#include "settings/settings_store.h"

namespace pagehaul {

// The callbacks hold references, so ctx, controller and dialog must outlive the returned hooks.
CPagehaulDlg::Hooks session_hooks(Context& ctx, SessionController& controller, CPagehaulDlg& dialog) {
  CPagehaulDlg::Hooks hooks;
  hooks.command_sink = [&controller](int command) {
    switch (command) {
      case ids::kCmdStart:
        controller.start_command();
        return;
      case ids::kCmdStop:
        controller.stop_command();
        return;
      case ids::kCmdViewResult:
        controller.open_result_folder();
        return;
      case ids::kCmdCheckUpdate:
        controller.check_for_update();
        return;
      // Other command numbers are ignored.
      default:
        return;
    }
  };
  // Both base addresses are read from the engine at each call, so a later change to them takes
  // effect.
  hooks.normalise_address = [&ctx](std::string& address) {
    return normalise_address(address, ctx.engine.base_address.view(), ctx.engine.page_folder_address.view());
  };
  hooks.list_history = [&ctx, &dialog] { list_history(ctx, dialog.port()); };
  hooks.load_window_state = [&ctx, &dialog] { load_window_state(ctx, dialog.port()); };
  hooks.save_window_state = [&ctx, &dialog] { save_window_state(ctx, dialog.port()); };
  hooks.load_settings = [&ctx] { load_settings(ctx); };
  hooks.stop_engine = [&controller] { controller.shutdown(); };
  hooks.auto_shutdown_changed = [&controller](bool on) { controller.set_auto_shutdown(on); };
  return hooks;
}

}  // namespace pagehaul
