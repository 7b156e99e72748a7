#include "support/session_harness.h"

#include <algorithm>
#include <thread>

#include "engine/address_naming.h"
#include "settings/settings_store.h"

namespace pagehaul::test {

namespace fs = std::filesystem;

std::string site_of(const std::string& base_url) { return site_name_rule(base_url.substr(base_url.find("//") + 2)); }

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

SessionHarness::SessionHarness(Timings timings) {
  ctx_ = std::make_unique<Context>(sandbox_paths(dir_.path()), timings);
  fs::create_directories(save_root());
  controller_ = std::make_unique<SessionController>(*ctx_, port_);
  controller_->set_session_end_handler([this] {
    ++session_ends_;
    ended_.set();
  });
  port_.set_yes_no_answer(true);
  store_settings(SettingsForm{});
}

SessionHarness::~SessionHarness() {
  controller_->shutdown();
  controller_.reset();
}

fs::path SessionHarness::site_folder(const std::string& site) const { return save_root() / "穗禾网站保存" / site; }
fs::path SessionHarness::kind_folder_root() const { return save_root() / "穗禾网站分类"; }

void SessionHarness::store_settings(SettingsForm form) {
  if (form.save_root.empty()) form.save_root = save_root().string();
  form_ = form;
  SettingsRecord record = default_settings_record();
  store_form(form, record);
  save_settings(*ctx_, record);
}

bool SessionHarness::start(const std::string& address, std::array<bool, 6> kinds, int depth) {
  port_.set_address_text(address);
  port_.set_kind_boxes(kinds);
  port_.set_depth_index(depth);
  const uint64_t begun = controller_->sessions_begun();
  controller_->start_command();
  return controller_->sessions_begun() != begun;
}

bool SessionHarness::wait_session_end(std::chrono::seconds limit) { return ended_.wait_for(limit); }

bool SessionHarness::run(const std::string& address, std::array<bool, 6> kinds, int depth) {
  return start(address, kinds, depth) && wait_session_end();
}

bool SessionHarness::wait_page_begun(const std::string& address) {
  const std::string line = "开始：" + address;
  for (int i = 0; i < 1000; ++i) {
    const ThreadPtr page = ctx_->engine.page_thread.get();
    if (log(0).find(line) != std::string::npos && page && !page->ended()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string SessionHarness::log(int channel) const {
  std::string all;
  for (const auto& line : port_.appended_lines(channel)) all += line;
  return all;
}

std::string SessionHarness::summary() const {
  const auto lines = port_.appended_lines(0);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->rfind("全部下载完成", 0) == 0 || it->rfind("下载结束", 0) == 0) {
      std::string line = *it;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      return line;
    }
  return {};
}

std::string SessionHarness::summary_counts() const {
  const std::string line = summary();
  return line.substr(0, line.find("用时"));
}

std::vector<std::string> SessionHarness::saved_files() const {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(save_root(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), save_root()).string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace pagehaul::test
