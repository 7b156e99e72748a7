/*
 * Opens the modal dialog behind a menu command and, for batch and timed runs, tells the session
 * controller once the user has accepted. is_dialog_command names the same commands that
 * run_dialog_command has cases for, so a new one belongs in both. A true result means that the
 * command was recognised, not that a dialog was shown.
 */
#include "settings/dialog_commands.h"

#include "control/context.h"
#include "control/session_controller.h"
#include "mainwindow/command_ids.h"
#include "settings/filter_dlg.h"
#include "settings/list_dlg.h"
#include "settings/setting_dlg.h"

namespace pagehaul {

bool is_dialog_command(ids::Command command) {
  return command == ids::Command::kBatch || command == ids::Command::kTimed || command == ids::Command::kFilterList ||
         command == ids::Command::kSettings;
}

bool run_dialog_command(ids::Command command, Context& ctx, SessionController* controller, QWidget* owner) {
  switch (command) {
    case ids::Command::kSettings: {
      CSettingDlg dialog(ctx, owner);
      dialog.exec();
      return true;
    }
    case ids::Command::kFilterList: {
      CFilterDlg dialog(ctx, owner);
      dialog.exec();
      return true;
    }
    case ids::Command::kBatch: {
      // Without a controller, or while a session runs, the command counts as handled but no dialog
      // opens.
      if (!controller || controller->running() || ctx.session.running.load()) return true;
      CListDlg dialog(ctx, ListDialogMode::kBatch, owner);
      if (dialog.exec() == QDialog::Accepted) controller->batch_confirmed();
      return true;
    }
    case ids::Command::kTimed: {
      if (!controller || controller->running() || ctx.session.running.load()) return true;
      // A running schedule ends here, even when the dialog is then cancelled.
      controller->timed_prepare();
      CListDlg dialog(ctx, ListDialogMode::kTimed, owner);
      if (dialog.exec() == QDialog::Accepted) controller->timed_confirmed();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace pagehaul
