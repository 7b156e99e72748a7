#pragma once
// The main window as a download session's observer: its events become the log
// panes, the status bar's note, the start button's text and the address box's
// list, and its question a message box. Every event is posted to the GUI thread
// through the window port and never waited for, except the question, which waits
// for the user's answer with no lock held (see docs/threads.md).
#include "control/session_events.h"

namespace pagehaul {

struct Context;
class GuiWindowPort;

class SessionView final : public SessionObserver {
 public:
  SessionView(const Context& ctx, GuiWindowPort& port) : ctx_(ctx), port_(port) {}

  void on_started(const StartResult& started) override;
  void on_page_started(const PageStarted& page) override;
  void on_log_line(int channel, const std::string& line) override;
  void on_note(const std::string& text) override;
  void on_progress(const Progress& progress) override;
  bool on_question(const std::string& question) override;
  void on_ended(const SessionOutcome& outcome) override;

 private:
  const Context& ctx_;
  GuiWindowPort& port_;
};

// The window's answer to a refused start: the unsupported address is said in
// the download log and the address box takes the focus; a refusal the window
// has not shown yet (a busy data folder, a queue that cannot be written) gets a
// message box. GUI thread.
void show_refusal(GuiWindowPort& port, const StartResult& result);

}  // namespace pagehaul
