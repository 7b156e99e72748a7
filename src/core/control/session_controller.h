#pragma once
// The download session: the one object every front end starts, stops and
// watches downloads through. A front end hands it a Request and gets Started or
// Refused at once; while the session runs, one driver thread owns the crawl
// (next address, the page, its files, the end of the page, on to the next) and
// the session reports typed events to its observers (session_events.h); it
// counts as running until that thread has done the session's whole tail.
// docs/threads.md has every thread, what it owns, who stops it and the lock order.
//
// Threads: start, stop, the list commands and the timer handler are called on a
// front end's thread (the desktop's GUI thread, the command line's main thread);
// the Owner methods on engine threads.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "control/data_folder_lock.h"
#include "control/download_queue.h"
#include "control/session_events.h"
#include "engine/engine_thread.h"
#include "engine/owner.h"
#include "settings/settings_records.h"

namespace pagehaul {

struct Context;
struct PageWork;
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
inline constexpr char kSummaryStopped[] = "下载已停止！共下载了%d个网页，保存了%d个文件。";
inline constexpr char kSummaryStoppedWithFailures[] =
    "下载已停止！共下载了%d个网页，保存了%d个文件，有%d个文件未能下载。";
inline constexpr char kUpdateSummaryAllDone[] =
    "全部更新完成！共检查了%d个网页，更新了%d个文件，%d个文件未变，新增了%d个文件，%d个文件未能下载。";
inline constexpr char kUpdateSummaryWithFailures[] =
    "更新结束！共检查了%d个网页，更新了%d个文件，%d个文件未变，新增了%d个文件，%d个文件未能下载。";
inline constexpr char kUpdateSummaryStopped[] =
    "更新已停止！共检查了%d个网页，更新了%d个文件，%d个文件未变，新增了%d个文件，%d个文件未能下载。";
inline constexpr char kUpdateGoneSummary[] = "服务器上已没有的%d个文件保留了原来的副本。";
inline constexpr char kSessionRunning[] = "正在下载，请等它结束或先停止。";
inline constexpr char kNoListWaiting[] = "没有等待下载的网址列表。";
inline constexpr char kRunsLeftStatus[] = "定时下载还剩：%d次";
inline constexpr char kUnlimitedRunsStatus[] = "无限次下载";
inline constexpr char kNextRunStatus[] = "下次下载还有：%d小时%d分钟%d秒";
inline constexpr char kDataFolderBusy[] = "数据文件夹%s正由另一个下载使用（%s），请等它结束后再开始。";
inline constexpr char kQueueUnwritable[] = "数据文件夹%s无法写入，不能跟随链接下载（层数须为0）。";
inline constexpr char kQueueUnwritableNote[] = "数据文件夹%s无法写入：只下载这一个网页。";
inline constexpr char kRobotsLine[] = "\n网址“%s”按网站的robots.txt不下载。\n";

class SessionController final : public Owner {
 public:
  // A session without a desktop (the command line): no list timers, no
  // auto-open of the result folder, no power-off.
  explicit SessionController(Context& ctx);
  // desktop: what the session still reaches of the desktop program for list runs
  // (their timers and the timed-run status), the auto-open of the result folder,
  // the power-off after a session and the update check; never a session's events.
  SessionController(Context& ctx, WindowPort& desktop);
  ~SessionController() override;
  SessionController(const SessionController&) = delete;
  SessionController& operator=(const SessionController&) = delete;

  // Before the first start. The observer outlives the controller's sessions.
  void add_observer(SessionObserver& observer);

  // Starts a session: answers at once, started or refused with a reason. The
  // first page is prepared on the calling thread (the re-download question is
  // asked here); the driver thread takes it from there.
  StartResult start(const Request& request);
  // From now on no request starts (pages, files, fetches ahead); transfers under
  // way may finish for stop_grace and are then cancelled, their partial files
  // removed; the pages saved are linked and the summary says the session was
  // stopped. Any thread; answers at once.
  void stop();
  // Until the driver has done the whole tail of the session.
  bool running() const;
  // Waits at most max for the session to end; true when none runs. Not on the driver thread.
  bool wait_ended(std::chrono::milliseconds max);
  // The outcome of the session that ended last.
  SessionOutcome last_outcome() const;
  // The running session's figures (the last session's once it ended).
  Progress progress() const;
  // How many sessions have begun so far.
  uint64_t sessions_begun() const { return sessions_begun_.load(); }

  // Takes the data folder's session lock (a start takes it itself); a front end
  // may take it before it writes a list into the queue.
  DataFolderLock::Claim claim_data_folder();
  std::string data_folder_holder() const { return data_lock_.holder(); }

  // What a list run (batch confirmed, timer tick, drop target) starts with: the
  // front end's kinds and depth at that moment. Called on the thread that
  // starts the list run. Without one, every kind and depth 0.
  void set_list_request_source(std::function<Request()> source) { list_request_source_ = std::move(source); }
  // Called before each start page (typed or listed) is begun, on the thread that
  // begins it: where a front end stores its window state. Set before the first
  // start; without one a desktop's whole window state is stored there.
  void set_start_page_hook(std::function<void(bool list_run)> hook) { start_page_hook_ = std::move(hook); }
  // Called on the driver thread as the first step of a session's tail. For
  // tests that hold the tail to see what a start does meanwhile.
  void set_tail_hook(std::function<void()> hook) { tail_hook_ = std::move(hook); }
  void set_auto_shutdown(bool on) { auto_shutdown_ = on; }
  bool auto_shutdown() const { return auto_shutdown_; }

  // Command 1031 and the auto-open after a session.
  void open_result_folder();

  // List runs. start_list_run is also what the drop target calls when idle.
  StartResult start_list_run();
  // After the batch list dialog was confirmed (command 1024).
  StartResult batch_confirmed();
  // Command 40023 before its dialog opens: ends a running schedule.
  void timed_prepare();
  // After the timed list dialog was confirmed.
  void timed_confirmed();
  // Timers 1 and 2 of the main window. UI thread (or the headless timer thread).
  void on_timer(TimerId id);

  // Command 32776: asks the update server on a thread of its own, unless a
  // session runs.
  void check_for_update();

  // The end: a running session is stopped without its grace and its driver
  // waited for, then every engine thread. Not on an engine thread.
  void shutdown();

  // Owner: called on engine threads.
  void log(std::string_view text, int channel) override;
  void file_failed(const FileFailure& failure) override;
  void file_saved(const FileSaved& saved) override;
  std::vector<std::string> next_pages(std::size_t max) override;

 private:
  enum class PageKind { kTyped, kListed, kQueued };
  struct PagePrep {
    enum Step { kGo, kSkip, kRefuse } step = kGo;
    Refusal refusal = Refusal::kNone;
    std::string message;
    std::string address;
  };
  PagePrep prepare_page(std::string address, PageKind kind);
  StartResult begin(const Request& request, const std::string& first_address);
  void drive(std::string first_address);
  void run_page(const std::string& address, PageKind kind);
  void wait_for_page_work();
  void end_of_page_work();
  void note_page_end(bool fetched);
  void tail();
  void cancel_transfers();
  bool stop_requested() const { return stop_requested_.load(); }
  void pause(ClassicPause point);
  void emit_progress(bool always = false);
  void emit_log(int channel, const std::string& line);
  void emit_note(const std::string& text);
  SessionOutcome take_outcome();
  void show_countdown();

  Context& ctx_;
  WindowPort* desktop_ = nullptr;
  std::vector<SessionObserver*> observers_;
  // What the page thread queues links into; handed to each page launched.
  CrawlQueueFile crawl_queue_{ctx_};
  std::atomic<bool> auto_shutdown_{false};
  int32_t countdown_ = 0;
  // A batch list (not a timed one) is being worked off: its list and repeat
  // count are cleared at its end, so that the next start does not resume it as
  // an endless timed run.
  bool batch_run_ = false;
  std::function<Request()> list_request_source_;
  std::function<void(bool)> start_page_hook_;
  std::function<void()> tail_hook_;
  ThreadHandle update_worker_;
  ThreadHandle driver_;
  DataFolderLock data_lock_;

  // The running session's request; written by start before the driver exists.
  Request request_;
  std::array<int32_t, 6> kinds_{};
  // The settings record as the running page was launched with; read by its
  // page thread (next_pages), written by the driver only between pages.
  SettingsRecord launched_record_;
  // The addresses next_pages peeked for the page before, each as made ready to
  // fetch ("" for one that cannot be). Page thread only, one page at a time.
  std::unordered_map<std::string, std::string> ready_before_;

  // running_ turns true in start and false as the driver's last step.
  mutable std::mutex state_mutex_;
  std::condition_variable ended_cv_;
  bool running_ = false;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> hurry_{false};                         // shutdown: no grace for transfers under way
  std::chrono::steady_clock::time_point last_progress_{};  // driver thread only

  // The page at hand: made by the driver for each page, let go at its end; its
  // threads hold it too. Driver thread only.
  std::shared_ptr<PageWork> page_;
  // The page launched last, written by the driver before the page's threads
  // start and read after they ended.
  bool page_launched_ = false;
  bool page_is_start_ = false;
  bool page_keeps_pages_ = false;
  int32_t pages_before_ = 0;
  std::string page_address_;

  mutable std::mutex outcome_mutex_;  // engine threads report files at any time
  SessionOutcome outcome_;            // the running session, counted from its events
  SessionOutcome last_outcome_;       // the session that ended last
  std::string page_failure_reason_;   // why the current start page failed
  std::atomic<uint64_t> sessions_begun_{0};
  // The network time-out the program was made with; a session's own replaces it for that session.
  int base_network_timeout_ = -1;
};

}  // namespace pagehaul
