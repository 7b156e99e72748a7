#pragma once
// What a front end hands a download session (a Request) and what the session
// tells it back: a typed answer to the start, then typed events to its
// observers, each on the thread its declaration names, and at the end a typed
// outcome with the session's counts. docs/threads.md says who runs what.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/layout.h"
#include "engine/network_options.h"
#include "engine/owner.h"
#include "engine/timings.h"

namespace pagehaul {

inline constexpr int kUnlimitedDepthChoice = 10;  // the depth choice "不限"

struct Request {
  // A typed start address. Ignored by a list run.
  std::string address;
  // Works off the batch or timed list waiting in the download queue instead.
  bool list_run = false;
  // The kind boxes in kind order: 网页 文本 图片 音乐 动画 视频.
  std::array<bool, 6> kinds{true, true, true, true, true, true};
  // Levels of links to follow, 0..10; 10 follows every link of the site.
  int depth = 0;
  // This run's timing; otherwise the one timing.ini names.
  std::optional<TimingMode> timing;
  // This run's network manners; otherwise the ones network.ini holds.
  std::optional<NetworkOptions> network;
  // This run's layout of the saved copy; otherwise the one layout.ini names.
  std::optional<SaveLayout> layout;
  // The typed address is one file to download as it is (not read as a page:
  // no text, no links, whatever its size), continuing the part an earlier
  // run left even when the server gives nothing to check it by.
  bool single_file = false;
};

// Why a start was refused.
enum class Refusal : uint8_t {
  kNone,
  kRunning,             // a session (or the end of one) is under way
  kUnsupportedAddress,  // not a web address the program can fetch
  kAddressTooLong,      // longer than the program holds (never cut)
  kUnsupportedScheme,   // a scheme other than http and https
  kNetworkOptions,      // a network option cannot be used (an unreadable cookie file)
  kFiltered,            // the keyword lists refuse it
  kDeclined,            // the user answered No to downloading it again
  kDataFolderBusy,      // another program's session works on this data folder
  kQueueUnwritable,     // links cannot be followed: the queue cannot be written
  kOutOfMemory,
  kNoList,       // a list run without a list waiting
  kCannotStart,  // no thread could be started
};

struct StartResult {
  Refusal refusal = Refusal::kNone;
  std::string message;  // the refusal in the program's words ("" when started)
  std::string address;  // the start address as the session uses it
  bool started() const { return refusal == Refusal::kNone; }
};

// How a session ended.
enum class Ending : uint8_t {
  kCompleted,              // every file saved
  kCompletedWithFailures,  // the start pages were saved, some files were not
  kStopped,                // ended by a stop
  kStartFailed,            // a start page (or a list address) could not be fetched or saved
};

// What one session came to, counted from its events.
struct SessionOutcome {
  Ending ending = Ending::kCompleted;
  int32_t pages_saved = 0;
  int32_t files_saved = 0;
  int32_t files_failed = 0;
  // What the saved files did to the copy (files_saved counts them all, pages
  // included): new, written over an earlier copy, unchanged on the server (304),
  // gone from the server (404, 410: the earlier copy kept).
  int32_t files_new = 0;
  int32_t files_updated = 0;
  int32_t files_unchanged = 0;
  int32_t files_gone = 0;
  // The session updated an earlier copy: the summary counts as an update does.
  bool update = false;
  // Addresses robots.txt kept the program from fetching (no failures).
  int32_t refused_by_robots = 0;
  int64_t bytes_saved = 0;
  // Typed addresses and list addresses whose page was begun, and how many of
  // them were not fetched or not saved.
  int32_t start_pages = 0;
  int32_t start_pages_failed = 0;
  bool stopped = false;
  // The first start page that failed, and why when the engine said so.
  std::string failed_address;
  std::string failed_reason;
  std::string summary;  // the summary line as logged, without its line end
};

struct PageStarted {
  std::string address;
  bool start_page = false;  // typed or from a list (the history has it now)
};

struct Progress {
  int32_t pages_saved = 0;
  int32_t pages_queued = 0;
  int32_t files_saved = 0;
  int32_t files_failed = 0;
  int64_t bytes_saved = 0;     // files written
  int64_t bytes_received = 0;  // body bytes received, transfers in flight included
};

// What a session tells a front end. Every method has a default that does
// nothing, so an observer overrides what it shows. A method must not wait for
// a thread of the session (it is called while that thread works), and one
// called under the log lock must not wait for any other thread either.
class SessionObserver {
 public:
  virtual ~SessionObserver() = default;
  // A session began: on the thread that called start (a list run's timer tick
  // included), before start answers.
  virtual void on_started(const StartResult& started) { (void)started; }
  // A page is begun: on the thread that called start for the first page, on the
  // driver thread for the rest.
  virtual void on_page_started(const PageStarted& page) { (void)page; }
  // One log line with its line feed (channel 0 download log, 1 save log), in the
  // order the record files get them: on any engine thread, under the log lock.
  virtual void on_log_line(int channel, const std::string& line) {
    (void)channel;
    (void)line;
  }
  // A file was written; on the engine thread that wrote it.
  virtual void on_file_saved(const FileSaved& saved) { (void)saved; }
  // A file was not saved (a stop is no failure); on the engine thread that gave
  // it up, or the driver thread for a time-out. Not under a lock.
  virtual void on_file_failed(const FileFailure& failure) { (void)failure; }
  // A note for the status bar (an address the lists refused, a queue that
  // cannot be written); on the thread that found it.
  virtual void on_note(const std::string& text) { (void)text; }
  // The session's figures: on the driver thread, once a watchdog period while
  // a page works and at the end of each page.
  virtual void on_progress(const Progress& progress) { (void)progress; }
  // A Yes/No question (the re-download question); true is Yes. On the thread
  // that begins the start page (start's caller, or the driver in a list run),
  // with no lock held: the one event that may wait for the user.
  virtual bool on_question(const std::string& question) {
    (void)question;
    return false;
  }
  // The session has ended, its whole tail done (links between saved pages
  // mended, summary logged, record files closed, the data folder released):
  // on the driver thread, as its last step. A new start may follow at once.
  virtual void on_ended(const SessionOutcome& outcome) { (void)outcome; }
};

// The summary line of a session without its elapsed time.
std::string summary_text(int32_t pages, int32_t files, int32_t failed, bool stopped = false);
// The summary line of a session that updated an earlier copy, without its
// elapsed time: pages, files updated, unchanged, new, failed, and those the
// server no longer has.
std::string update_summary_text(const SessionOutcome& outcome);
// The summary line of a session as both programs show it, without its elapsed
// time: the update's when it updated an earlier copy, else the download's.
std::string summary_text(const SessionOutcome& outcome);
// What the summary adds when robots.txt refused addresses ("" for none).
std::string robots_summary_text(int32_t refused);
// "用时：…" for an elapsed time in seconds; empty below one second.
std::string elapsed_text(int64_t seconds);

}  // namespace pagehaul
