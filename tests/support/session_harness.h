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
#include "control/headless_window_port.h"
#include "control/session_controller.h"
#include "engine/auto_reset_event.h"
#include "settings/settings_form.h"
#include "support/temp_dir.h"

namespace pagehaul::test {

// The waits of the engine and the session, made short for tests.
Timings fast_timings();

// The site folder name the engine gives the pages of a server ("http://host:port").
std::string site_of(const std::string& base_url);

inline constexpr std::array<bool, 6> kAllKinds = {true, true, true, true, true, true};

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
  // Waits for the session's summary; false on time-out.
  bool wait_session_end(std::chrono::seconds limit = std::chrono::seconds(60));
  // start, then wait; answers false when nothing started or it did not end.
  bool run(const std::string& address, std::array<bool, 6> kinds = kAllKinds, int depth = 0);

  // Waits until the page's start line is logged and its page thread runs: it
  // reads the page or waits for the lane that asked for it ahead.
  bool wait_page_begun(const std::string& address);

  // Every line logged on a channel so far, joined.
  std::string log(int channel) const;
  // The last summary line (begins with 全部下载完成 or 下载结束).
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
  std::unique_ptr<SessionController> controller_;
  SettingsForm form_;
  AutoResetEvent ended_;
  std::atomic<int> session_ends_{0};
};

}  // namespace pagehaul::test
