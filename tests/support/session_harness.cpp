/*
 * Plays the desktop program around a SessionController, with the headless port as its window.
 * start() puts the address, kinds and depth into the port, passes the same values on as a Request
 * and keeps the StartResult. The constructor registers two observers: the view writes session
 * events into the port, and the counter raises session_ends_ and sets ended_, on which
 * wait_session_end() blocks. Results are then read from the port's log, the controller's last
 * outcome and the files below the save root.
 */
#include "support/session_harness.h"

#include <algorithm>
#include <thread>

#include "engine/address_naming.h"
#include "settings/settings_store.h"

namespace pagehaul::test {

namespace fs = std::filesystem;

std::string site_of(const std::string& base_url) { return site_name_rule(base_url.substr(base_url.find("//") + 2)); }

// A field not set here keeps the default that Timings gives it.
Timings fast_timings() {
  Timings t;
  t.network_timeout_seconds = 2;
  t.watchdog_period = Millis(100);
  t.watchdog_repoll_1 = Millis(10);
  t.watchdog_repoll_2 = Millis(20);
  t.watchdog_repoll_3 = Millis(30);
  t.watchdog_finish_pause = Millis(20);
  t.slot_poll = Millis(10);
  t.starter_try_wait = Millis(10);
  t.stop_pause = Millis(20);
  t.filtered_pause = Millis(20);
  t.after_list_dialog = Millis(0);
  t.list_timer_period = Millis(50);
  t.timed_run_second = Millis(20);
  return t;
}

void HeadlessSessionView::on_started(const StartResult& started) {
  // A result without an address leaves the box as it was.
  if (!started.address.empty()) port_.set_address_text(started.address);
  port_.set_start_button_text(kStopText);
}

void HeadlessSessionView::on_page_started(const PageStarted& page) {
  (void)page;
  port_.set_log_text(kSaveLog, "");
  port_.set_log_text(kDownloadLog, "");
}

void HeadlessSessionView::on_ended(const SessionOutcome& outcome) {
  (void)outcome;
  port_.set_start_button_text(kStartText);
}

namespace {
// Counts the ends of sessions and wakes whoever waits for one.
class EndCounter final : public SessionObserver {
 public:
  EndCounter(std::atomic<int>& ends, AutoResetEvent& ended) : ends_(ends), ended_(ended) {}
  void on_ended(const SessionOutcome&) override {
    // Counted before the event is set, so a woken waiter already reads the new total.
    ++ends_;
    ended_.set();
  }

 private:
  std::atomic<int>& ends_;
  AutoResetEvent& ended_;
};
}  // namespace

SessionHarness::SessionHarness(Timings timings) {
  ctx_ = std::make_unique<Context>(sandbox_paths(dir_.path()), timings);
  fs::create_directories(save_root());
  controller_ = std::make_unique<SessionController>(*ctx_, port_);
  end_counter_ = std::make_unique<EndCounter>(session_ends_, ended_);
  controller_->add_observer(view_);
  controller_->add_observer(*end_counter_);
  // Runs at each call, not once: the kinds and depth are those ticked at that moment, and the
  // address stays empty.
  controller_->set_list_request_source([this] {
    Request request;
    request.kinds = port_.kind_boxes();
    request.depth = port_.depth_index();
    return request;
  });
  port_.set_yes_no_answer(true);
  // Needs ctx_, and leaves a settings file with the sandbox's save root before the first session.
  store_settings(SettingsForm{});
}

SessionHarness::~SessionHarness() {
  // The controller goes first, by hand. Members die in reverse order of declaration, so
  // end_counter_ and ended_ would otherwise be gone while a controller that was given the counter
  // still existed.
  controller_->shutdown();
  controller_.reset();
}

fs::path SessionHarness::site_folder(const std::string& site) const { return save_root() / "穗禾网站保存" / site; }
fs::path SessionHarness::kind_folder_root() const { return save_root() / "穗禾网站分类"; }

void SessionHarness::store_settings(SettingsForm form) {
  // Filled in before form_ is copied, so settings() returns the root really used.
  if (form.save_root.empty()) form.save_root = save_root().string();
  form_ = form;
  // Starts from the defaults, not from an earlier call's record: what store_form leaves alone does
  // not carry over.
  SettingsRecord record = default_settings_record();
  store_form(form, record);
  save_settings(*ctx_, record);
}

bool SessionHarness::start(const std::string& address, std::array<bool, 6> kinds, int depth) {
  port_.set_address_text(address);
  port_.set_kind_boxes(kinds);
  port_.set_depth_index(depth);
  Request request;
  request.address = address;
  request.kinds = kinds;
  request.depth = depth;
  last_start_ = controller_->start(request);
  // The window's answer to a refused address, as the desktop program gives it.
  if (last_start_.refusal == Refusal::kUnsupportedAddress) {
    port_.set_log_text(kDownloadLog, kUnsupportedAddress);
    port_.focus_address_box();
  } else if (!last_start_.started() && last_start_.refusal != Refusal::kFiltered &&
             last_start_.refusal != Refusal::kDeclined) {
    // A filtered or declined start stays silent, and an unsupported address was answered in the
    // download pane above; other refusals show their message.
    port_.message_box(last_start_.message);
  }
  return last_start_.started();
}

Request request_for(const std::string& address, std::array<bool, 6> kinds, int depth) {
  Request request;
  request.address = address;
  request.kinds = kinds;
  request.depth = depth;
  return request;
}

void SessionHarness::press_start() {
  if (controller_->running()) {
    controller_->stop();
    return;
  }
  // The values come from the port and start() writes the same ones back, so the window does not
  // change.
  start(port_.address_text(), port_.kind_boxes(), port_.depth_index());
}

// A time-out ends only the wait; the session itself is not stopped.
bool SessionHarness::wait_session_end(std::chrono::seconds limit) { return ended_.wait_for(limit); }

bool SessionHarness::run(const std::string& address, std::array<bool, 6> kinds, int depth) {
  // A refused start skips the wait, which would otherwise last the full default limit for an end
  // that is not coming.
  return start(address, kinds, depth) && wait_session_end();
}

bool SessionHarness::wait_page_begun(const std::string& address) {
  const std::string line = "开始：" + address;
  // 1000 rounds of 10 ms: gives up after about ten seconds.
  for (int i = 0; i < 1000; ++i) {
    // Begun, and its work not ended yet.
    if (log(0).find(line) != std::string::npos && ctx_->engine.work.value() > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string SessionHarness::log(int channel) const {
  std::string all;
  // Joins the port's appended texts, not the pane text. The port keeps the last kLineTail of them,
  // so a very long log loses its beginning.
  for (const auto& line : port_.appended_lines(channel)) all += line;
  return all;
}

std::string SessionHarness::summary() const { return controller_->last_outcome().summary; }

std::string SessionHarness::summary_counts() const {
  const std::string line = summary();
  // When the marker is absent, find gives npos and the whole line is returned.
  return line.substr(0, line.find("用时"));
}

std::vector<std::string> SessionHarness::saved_files() const {
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code forms end the walk instead of throwing, so a missing save root gives an empty
  // list.
  for (auto it = fs::recursive_directory_iterator(save_root(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), save_root()).string());
  // Directory order is unspecified; sorting lets a test compare the list with a fixed one.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace pagehaul::test
