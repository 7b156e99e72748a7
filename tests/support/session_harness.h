#pragma once
// A whole download session without a display: a context in a temporary data
// folder, the headless window port and the session controller, with the
// engine's waits shortened (the real ones are kept by the slow tests).
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "control/context.h"
#include "control/session_controller.h"
#include "engine/auto_reset_event.h"
#include "settings/settings_form.h"
#include "support/headless_window_port.h"
#include "support/temp_dir.h"

namespace pagehaul::test {

// The waits of the engine and the session, made short for tests.
Timings fast_timings();

// The site folder name the engine gives the pages of a server ("http://host:port").
std::string site_of(const std::string& base_url);

inline constexpr std::array<bool, 6> kAllKinds = {true, true, true, true, true, true};

// Shows a session's events in a headless window, as the desktop program shows
// them in its own: the panes, the failures, the status note, the button.
class HeadlessSessionView final : public SessionObserver {
 public:
  explicit HeadlessSessionView(HeadlessWindowPort& port) : port_(port) {}
  void on_started(const StartResult& started) override;
  void on_page_started(const PageStarted& page) override;
  void on_log_line(int channel, const std::string& line) override { port_.append_log(channel, line); }
  void on_file_failed(const FileFailure& failure) override { port_.report_failure(failure.address, failure.text); }
  void on_note(const std::string& text) override { port_.set_status_text(1, text); }
  bool on_question(const std::string& question) override { return port_.ask_yes_no(question); }
  void on_ended(const SessionOutcome& outcome) override;

 private:
  HeadlessWindowPort& port_;
};

// Wakes a waiter at the end of every session.
class EndSignal final : public SessionObserver {
 public:
  explicit EndSignal(AutoResetEvent& ended) : ended_(ended) {}
  void on_ended(const SessionOutcome&) override { ended_.set(); }

 private:
  AutoResetEvent& ended_;
};

// A request for a typed address.
Request request_for(const std::string& address, std::array<bool, 6> kinds = {true, true, true, true, true, true},
                    int depth = 0);

class SessionHarness {
 public:
  explicit SessionHarness(Timings timings = fast_timings());
  ~SessionHarness();

  Context& ctx() { return *ctx_; }
  HeadlessWindowPort& port() { return port_; }
  SessionController& controller() { return *controller_; }
  const std::filesystem::path& root() const { return dir_.path(); }
  // The save root the harness writes into setting.kbv.
  std::filesystem::path save_root() const { return dir_.path() / "save"; }
  std::filesystem::path site_folder(const std::string& site) const;
  std::filesystem::path kind_folder_root() const;

  // Stores the form (save root filled in) as setting.kbv.
  void store_settings(SettingsForm form);
  SettingsForm settings() const { return form_; }

  // Types the address, ticks the kinds, chooses the depth and presses Start.
  // Answers whether a session started.
  bool start(const std::string& address, std::array<bool, 6> kinds = kAllKinds, int depth = 0);
  // The window's 开始 button: stops a running session, else starts one from
  // the address, kinds and depth the window shows.
  void press_start();
  // The answer to the last start.
  const StartResult& last_start() const { return last_start_; }
  // Waits for the session's summary; false on time-out.
  bool wait_session_end(std::chrono::seconds limit = std::chrono::seconds(60));
  // start, then wait; answers false when nothing started or it did not end.
  bool run(const std::string& address, std::array<bool, 6> kinds = kAllKinds, int depth = 0);

  // Waits until the page's start line is logged and its page thread runs: it
  // reads the page or waits for the lane that asked for it ahead.
  bool wait_page_begun(const std::string& address);

  // Every line logged on a channel so far, joined.
  std::string log(int channel) const;
  // The summary line of the session that ended last (全部下载完成, 下载结束 or 下载已停止).
  std::string summary() const;
  // The summary without its elapsed time.
  std::string summary_counts() const;
  int session_ends() const { return session_ends_.load(); }
  bool running() const { return controller_->running(); }

  // Every regular file below the save root, as paths relative to it.
  std::vector<std::string> saved_files() const;

 private:
  TempDir dir_;
  std::unique_ptr<Context> ctx_;
  HeadlessWindowPort port_;
  HeadlessSessionView view_{port_};
  std::unique_ptr<SessionController> controller_;
  StartResult last_start_;
  SettingsForm form_;
  AutoResetEvent ended_;
  std::atomic<int> session_ends_{0};
  std::unique_ptr<SessionObserver> end_counter_;
};

}  // namespace pagehaul::test
