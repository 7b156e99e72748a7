/*
 * Turns the events of a download session into calls on the window port. Texts go through the
 * port's own setters, while work that needs the dialog itself is posted as a closure that receives
 * the window. The start button reads kStopText from on_started until on_ended puts kStartText
 * back. show_refusal stands apart from the observer and answers a start that was turned down.
 */
#include "mainwindow/session_view.h"

#include "control/context.h"
#include "control/session_controller.h"
#include "mainwindow/gui_window_port.h"
#include "mainwindow/pagehaul_dlg.h"
#include "settings/history.h"

namespace pagehaul {

void SessionView::on_started(const StartResult& started) {
  if (!started.address.empty()) port_.set_address_text(started.address);
  port_.set_start_button_text(kStopText);
  port_.post_to_window([](CPagehaulDlg& window) { window.show_session_start(); });
}

void SessionView::on_progress(const Progress& p) {
  // The numbers are copied into a value the closure owns, because it may run after the Progress
  // reference has ended.
  const SessionProgress shown{p.pages_saved, p.pages_queued, p.files_saved, p.files_failed, p.bytes_received};
  port_.post_to_window([shown](CPagehaulDlg& window) { window.show_progress(shown); });
}

void SessionView::on_page_started(const PageStarted& page) {
  port_.set_log_text(kSaveLog, "");
  port_.set_log_text(kDownloadLog, "");
  // A start page was just written into the history: the address box lists it.
  if (page.start_page) list_history(ctx_, port_);
}

void SessionView::on_log_line(int channel, const std::string& line) { port_.append_log(channel, line); }

void SessionView::on_note(const std::string& text) { port_.set_status_text(1, text); }

bool SessionView::on_question(const std::string& question) { return port_.ask_yes_no(question); }

void SessionView::on_ended(const SessionOutcome& outcome) {
  (void)outcome;
  port_.set_start_button_text(kStartText);
}

void show_refusal(GuiWindowPort& port, const StartResult& result) {
  switch (result.refusal) {
    case Refusal::kNone:
    case Refusal::kFiltered:  // said in the status bar and the log already
    case Refusal::kDeclined:  // the user's own answer
      return;
    case Refusal::kUnsupportedAddress:
      port.set_log_text(kDownloadLog, kUnsupportedAddress);
      port.focus_address_box();
      return;
    // Refusals without a case of their own are worded by result.message.
    default:
      port.message_box(result.message);
      return;
  }
}

}  // namespace pagehaul
