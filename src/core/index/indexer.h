#pragma once
// Indexing as pages are saved, off the crawl's path: whoever learns that a page
// was saved hands it to enqueue(), which only queues it; one indexing thread
// extracts the text and writes the search index (the program's one writer).
//
// The queue is bounded twice. Past kQueueBytesMax of page bytes and texts, the
// oldest queued pages give them up and are read back from their saved files
// when their turn comes (nothing is lost, the caller never waits). The bound is
// a few batches of ordinary pages: what the queue holds is memory the crawl
// pays for, and a page read back costs little more than one held. Past
// kQueuePagesMax pages, the oldest is dropped and counted (Stats::dropped); a
// reindex brings such a page back.
//
// Pages are written up to kBatchPages to a transaction: each commit costs the
// full-text tables a new segment to write and later merge, more than a page's
// own rows. So the indexing thread, finding fewer pages queued, waits for more
// (a crawl saves dozens a second): up to kGatherWait, and no longer than
// kGatherQuiet after the last job came. wait_idle(), a reindex and the
// destructor cut that wait short. Idle for kCheckpointIdle after writing, it
// copies the write-ahead log into the database file, so that closing the
// database at the program's end has little left to do.
//
// The database is opened on the indexing thread at its first job. When it is
// missing or damaged, it is made anew (a damaged one set aside) and filled from
// the save root of the first page queued, before that page is written: that
// page is written at once, so that the rebuild finds few pages saved since.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "index/search_index.h"

namespace pagehaul {

// A saved page, as a page-saved event names it.
struct IndexedPage {
  std::string address;      // the address the page was fetched from; "" when not known
  std::string saved_path;   // the saved page file, absolute
  std::string site_folder;  // the site folder's name; "" takes it from saved_path
  std::string bytes;        // the page as saved; empty: read from saved_path
  int64_t saved_at = 0;     // seconds since the epoch; 0: the file's modification time
  // The page's text as the 文本 kind extracted it from bytes, when that was
  // done already (supply_text); used only beside bytes that need no conversion.
  std::string text;
  bool text_known = false;
};

class Indexer {
 public:
  static constexpr std::size_t kQueuePagesMax = 4096;
  static constexpr std::size_t kQueueBytesMax = 8u * 1024 * 1024;
  // A page event's bytes larger than this are not queued: such a page is read
  // back from its file when written, and only its text waits in the queue.
  static constexpr std::size_t kQueuedPageMax = 256u * 1024;
  // Pages written in one transaction, at most.
  static constexpr std::size_t kBatchPages = 64;
  // How long the indexing thread waits for a batch to fill, at most, and for
  // the next job.
  static constexpr std::chrono::milliseconds kGatherWait{250};
  static constexpr std::chrono::milliseconds kGatherQuiet{100};
  // The indexing thread's name, as the system shows it.
  static constexpr char kThreadName[] = "pagehaul-index";
  // The writing connection's page cache, in KiB: a crawl's memory, not a
  // query's (the search window and the CLI read through their own).
  static constexpr int kWriterCacheKib = 2048;
  // How long the indexing thread is idle before it checkpoints.
  static constexpr std::chrono::milliseconds kCheckpointIdle{100};

  struct Limits {
    std::size_t pages = kQueuePagesMax;
    std::size_t bytes = kQueueBytesMax;
  };
  struct Stats {
    uint64_t indexed = 0;       // pages written
    uint64_t failed = 0;        // pages that could not be read or written
    uint64_t dropped = 0;       // pages dropped from a full queue
    uint64_t texts_reused = 0;  // pages written with the text supply_text gave
    IndexStatus last_error;
  };
  // Called on the indexing thread when a reindex has ended.
  using ReindexDone = std::function<void(const IndexStatus& status, const ReindexCounts& counts)>;

  // Starts the indexing thread for the database at database_path. Any thread.
  explicit Indexer(std::string database_path);
  Indexer(std::string database_path, Limits limits);
  // Writes what is queued, then ends the thread. Not on the indexing thread
  // (a ReindexDone must not destroy its Indexer).
  ~Indexer();
  Indexer(const Indexer&) = delete;
  Indexer& operator=(const Indexer&) = delete;

  // Queues a saved page; a page saved again (same saved_path) replaces its row.
  // Any thread; holds a lock for the push only, never waits for the database.
  void enqueue(IndexedPage page);
  // Hands a queued page its text, extracted already from its bytes by whoever
  // saved it (the crawl's text thread), so that the indexing thread does not
  // extract it again. Answers false when no page of that saved_path waits
  // without a text (written already, or dropped): it is then extracted here as
  // usual. Any thread; holds the lock for the look-up and the move only.
  bool supply_text(const std::string& saved_path, std::string_view text);
  // Queues the removal of a page's row (its file was removed). Any thread.
  void forget(std::string saved_path);
  // Queues the rebuild of every row below save_root from the saved files;
  // done runs on the indexing thread once it ended. Any thread.
  void reindex(std::string save_root, ReindexDone done = {});
  // Waits until everything queued before the call has been written (without
  // waiting for a batch to fill). Any thread but the indexing thread.
  void wait_idle();

  Stats stats() const;
  const std::string& database_path() const { return path_; }

 private:
  struct Job {
    enum class Kind { kPage, kForget, kReindex } kind = Kind::kPage;
    IndexedPage page;  // kPage; saved_path also for kForget, save root for kReindex
    ReindexDone done;
  };
  void run();
  // Whether the indexing thread writes what it has rather than wait for more
  // pages. Under mutex_.
  bool batch_ready() const;
  // Waits for more jobs to write in one transaction (the class comment says
  // how long). Indexing thread, lock held.
  void gather(std::unique_lock<std::mutex>& lock);
  // Whether a job just queued must wake the indexing thread. Under mutex_.
  bool wake_needed() const;
  // The database, opened (and rebuilt from save_root when missing or damaged).
  bool ensure_open(const std::string& save_root);
  void write_pages(std::deque<Job>& batch);
  void note_error(const IndexStatus& status);

  const std::string path_;
  const Limits limits_;
  SearchIndex index_;  // the indexing thread's only

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  std::size_t queued_bytes_ = 0;
  std::size_t queued_pages_ = 0;  // page jobs in queue_ (the bound counts only those)
  bool busy_ = false;
  bool ending_ = false;
  int idle_waiters_ = 0;                               // callers in wait_idle()
  std::size_t queued_reindexes_ = 0;                   // reindex jobs in queue_
  bool wrote_before_ = false;                          // the indexing thread's only
  std::chrono::steady_clock::time_point last_queued_;  // when the newest job came
  Stats stats_;
  std::thread thread_;  // last: starts once everything above is made
};

}  // namespace pagehaul
