#pragma once
// The one road by which every front end starts, stops and finishes a download
// session: the Start and Stop commands, the start sequence, the completion step
// after each page, and batch and timed list runs.
//
// Threads: the commands and timer handlers run on the UI thread; the start
// sequence also runs on the starter thread; the completion step runs on the
// watchdog thread (or wherever a filtered queued page or a list run calls it).
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "control/data_folder_lock.h"
#include "control/download_queue.h"
#include "engine/engine_thread.h"
#include "engine/owner.h"
#include "settings/settings_records.h"

namespace pagehaul {

struct Context;
class WindowPort;
enum class TimerId : int;

// The texts of a session, exactly as the user sees them.
inline constexpr char kUnsupportedAddress[] = "不支持的网址！";
inline constexpr char kFilteredStatus[] = "网址%s被过滤";
inline constexpr char kFilteredLine[] = "\n网址“%s”被过滤，如要下载，请修改过滤列表。\n";
inline constexpr char kPageUnfinished[] = "网页下载未完";
inline constexpr char kResourceUnfinished[] = "资源下载未完";
inline constexpr char kPictureUnfinished[] = "图片下载未完";
inline constexpr char kTextUnfinished[] = "文本下载未完";
inline constexpr char kOutOfMemory[] = "内存不够！";
inline constexpr char kLaunchError[] = "Error";
inline constexpr char kCannotStartNext[] = "can't start next download!";
inline constexpr char kStartText[] = "开始";
inline constexpr char kStopText[] = "停止";
inline constexpr char kSummaryWithFailures[] = "下载结束！共下载了%d个网页，保存了%d个文件，有%d个文件未能下载。";
inline constexpr char kSummaryAllDone[] = "全部下载完成！共下载了%d个网页，保存了%d个文件。";
inline constexpr char kRunsLeftStatus[] = "定时下载还剩：%d次";
inline constexpr char kUnlimitedRunsStatus[] = "无限次下载";
inline constexpr char kNextRunStatus[] = "下次下载还有：%d小时%d分钟%d秒";
inline constexpr char kDataFolderBusy[] = "数据文件夹%s正由另一个下载使用（%s），请等它结束后再开始。";
inline constexpr char kQueueUnwritable[] = "数据文件夹%s无法写入，不能跟随链接下载（层数须为0）。";
inline constexpr char kQueueUnwritableNote[] = "数据文件夹%s无法写入：只下载这一个网页。";

// What one session came to, taken at its end before the counters are reset.
struct SessionOutcome {
  int32_t pages_saved = 0;
  int32_t files_saved = 0;
  int32_t files_failed = 0;
  // Typed addresses and list addresses whose page was started, and how many of
  // them were not fetched or not saved.
  int32_t start_pages = 0;
  int32_t start_pages_failed = 0;
  bool stopped = false;  // ended by Stop
  // The first start page that failed, and why when the engine said so.
  std::string failed_address;
  std::string failed_reason;
};
// "用时：…" for an elapsed time in seconds; empty below one second.
std::string elapsed_text(int64_t seconds);
// The summary line without its elapsed time.
std::string summary_text(int32_t pages, int32_t files, int32_t failed);

class SessionController final : public Owner {
 public:
  SessionController(Context& ctx, WindowPort& port);
  ~SessionController() override;
  SessionController(const SessionController&) = delete;
  SessionController& operator=(const SessionController&) = delete;

  // Command 1010: a fresh start, or Stop while a session runs. UI thread.
  void start_command();
  // Command 1023. UI thread.
  void stop_command();
  // 1 = finished (started, or refused without retry), 0 = failed. Reads the
  // queue state once, as it is when called.
  int start_sequence();

  // Takes the data folder's session lock (Start and list runs do it
  // themselves); a front end may take it before it writes a list into the queue.
  DataFolderLock::Claim claim_data_folder();
  // Who holds the lock after a kBusy claim.
  std::string data_folder_holder() const { return data_lock_.holder(); }
  // The outcome of the session that ended last. Read it after the session end
  // handler ran (on the thread that waited for it).
  SessionOutcome last_outcome() const;

  // Owner: called on engine threads.
  void log(std::string_view text, int channel) override;
  void report_failure(std::string_view address, std::string_view reason) override;
  void completion_step() override;
  std::vector<std::string> next_pages(std::size_t max) override;

  // Command 1031 and the auto-open after a session.
  void open_result_folder();

  // List runs. start_list_run is also what the drop target calls when idle.
  void start_list_run();
  // After the batch list dialog was confirmed (command 1024).
  void batch_confirmed();
  // Command 40023 before its dialog opens: ends a running schedule.
  void timed_prepare();
  // After the timed list dialog was confirmed.
  void timed_confirmed();
  // Timers 1 and 2 of the main window. UI thread (or the headless timer thread).
  void on_timer(TimerId id);

  // Command 32776: asks the update server on a thread of its own, unless a
  // session runs.
  void check_for_update();

  bool running() const;
  // How many sessions have begun so far: a session whose page ends at once may
  // already be over when start_command returns, and it did begin.
  uint64_t sessions_begun() const { return sessions_begun_.load(); }
  // Called at the end of every session, after its summary, on the thread that
  // ran the completion step. Set before the first start.
  void set_session_end_handler(std::function<void()> handler) { session_end_handler_ = std::move(handler); }
  void set_auto_shutdown(bool on) { auto_shutdown_ = on; }
  // A front end without the desktop's windows writes only the session's own
  // fields of config.ini (see save_window_state_fields), and writes them itself
  // when the session ends: they are not written again for each queued page of a
  // crawl. Set before the first start.
  void set_session_fields_only(bool on) { session_fields_only_ = on; }
  bool auto_shutdown() const { return auto_shutdown_; }

  // The main window's end: stops the watchdog and the starter, then every engine
  // thread (waiting for each), and releases the shared buffers.
  void shutdown();

 private:
  int start_sequence(uint8_t queue_state);
  bool launch(uint8_t queue_state);
  // Called by the completion step: was the page that just ended a start page
  // that was not fetched or not saved?
  void note_page_end();
  void end_session_outcome();
  bool refused_by_lock();
  bool unfinished_work_check();
  void filtered_path(const std::string& address, uint8_t queue_state);
  void starter_thread();
  bool start_starter();
  void show_countdown();

  Context& ctx_;
  WindowPort& port_;
  // What the page thread queues links into; handed to each page launched.
  CrawlQueueFile crawl_queue_{ctx_};
  std::atomic<bool> auto_shutdown_{false};
  bool session_fields_only_ = false;
  int32_t countdown_ = 0;
  // A batch list (not a timed one) is being worked off: its list and repeat
  // count are cleared at its end, so that the next start does not resume it as
  // an endless timed run.
  bool batch_run_ = false;
  ThreadHandle update_worker_;
  std::function<void()> session_end_handler_;
  ThreadHandle starter_;
  // The settings record as the running page was launched with; read by its
  // engine threads (the next pages fetched ahead), written only at a launch.
  SettingsRecord launched_record_;
  DataFolderLock data_lock_;

  // The page launched last: a start page (typed or from a list), its kinds and
  // the counters before it. Written by the launching thread before the page's
  // threads start, read by the completion step after they ended.
  bool page_launched_ = false;
  bool page_is_start_ = false;
  bool page_keeps_pages_ = false;
  int32_t pages_before_ = 0;
  std::string page_address_;

  mutable std::mutex outcome_mutex_;  // engine threads report failures at any time
  SessionOutcome outcome_;            // the running session
  SessionOutcome last_outcome_;       // the session that ended last
  std::string page_failure_reason_;   // why the current start page failed
  std::atomic<uint64_t> sessions_begun_{0};
};

}  // namespace pagehaul
