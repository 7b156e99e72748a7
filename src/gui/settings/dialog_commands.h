#pragma once
// The main window's commands that open a dialog of this folder: 65531 settings,
// 40024 filter lists, 1024 batch list and 40023 timed list. After a confirmed list
// dialog the session controller takes the run over. GUI thread only.

#include "mainwindow/command_ids.h"

class QWidget;

namespace pagehaul {

struct Context;
class SessionController;

// Whether the command is one of the four above.
bool is_dialog_command(ids::Command command);

// Runs one of the four commands with `owner` as the dialogs' parent. The list
// commands do nothing while a session runs, or without a controller to hand the
// run to. Answers false for any other command.
bool run_dialog_command(ids::Command command, Context& ctx, SessionController* controller, QWidget* owner);

}  // namespace pagehaul
