#include "index/indexer.h"

#include <pthread.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <utility>

#include "base/save_tree.h"
#include "index/page_reader.h"
#include "index/saved_pages.h"

namespace pagehaul {

Indexer::Indexer(std::string database_path) : Indexer(std::move(database_path), Limits{}) {}

Indexer::Indexer(std::string database_path, Limits limits)
    : path_(std::move(database_path)), limits_(limits), thread_([this] { run(); }) {}

Indexer::~Indexer() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Indexer::enqueue(IndexedPage page) {
  {
    std::lock_guard lock(mutex_);
    queued_bytes_ += page.bytes.size() + page.text.size();
    ++queued_pages_;
    queue_.push_back(Job{Job::Kind::kPage, std::move(page), {}});
    last_queued_ = std::chrono::steady_clock::now();
    // Too many bytes waiting: the oldest pages are read back from disk later.
    for (auto it = queue_.begin(); queued_bytes_ > limits_.bytes && it != queue_.end(); ++it) {
      queued_bytes_ -= it->page.bytes.size() + it->page.text.size();
      std::string().swap(it->page.bytes);
      std::string().swap(it->page.text);
      it->page.text_known = false;
    }
    // Too many pages waiting: the oldest is given up (a reindex finds it again).
    while (queued_pages_ > limits_.pages) {
      auto oldest = std::find_if(queue_.begin(), queue_.end(), [](const Job& j) { return j.kind == Job::Kind::kPage; });
      queued_bytes_ -= oldest->page.bytes.size() + oldest->page.text.size();
      queue_.erase(oldest);
      --queued_pages_;
      ++stats_.dropped;
    }
    // The indexing thread waits for a first job, or for a batch to fill.
    if (!wake_needed()) return;
  }
  wake_.notify_one();
}

bool Indexer::supply_text(const std::string& saved_path, std::string_view text) {
  std::lock_guard lock(mutex_);
  // The page was queued a moment ago, by the same event stream: look from the newest.
  for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
    if (it->kind != Job::Kind::kPage || it->page.saved_path != saved_path) continue;
    IndexedPage& page = it->page;
    if (page.text_known) return false;
    if (queued_bytes_ + text.size() > limits_.bytes) return false;
    page.text.assign(text);
    page.text_known = true;
    queued_bytes_ += text.size();
    return true;
  }
  return false;
}

void Indexer::forget(std::string saved_path) {
  {
    std::lock_guard lock(mutex_);
    Job job{Job::Kind::kForget, {}, {}};
    job.page.saved_path = std::move(saved_path);
    queue_.push_back(std::move(job));
    last_queued_ = std::chrono::steady_clock::now();
    if (!wake_needed()) return;
  }
  wake_.notify_one();
}

void Indexer::reindex(std::string save_root, ReindexDone done) {
  {
    std::lock_guard lock(mutex_);
    Job job{Job::Kind::kReindex, {}, std::move(done)};
    job.page.saved_path = std::move(save_root);
    queue_.push_back(std::move(job));
    ++queued_reindexes_;
  }
  wake_.notify_one();
}

void Indexer::wait_idle() {
  std::unique_lock lock(mutex_);
  // The indexing thread writes what it gathered at once while someone waits here.
  ++idle_waiters_;
  wake_.notify_one();
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  --idle_waiters_;
}

bool Indexer::wake_needed() const {
  // A first job wakes the thread from its wait for work; later ones only when
  // they fill a batch (it waits for that, or for the end of kGatherWait).
  return queue_.size() == 1 || batch_ready();
}

bool Indexer::batch_ready() const {
  // A reindex is written at once, and so is what comes before it.
  return ending_ || idle_waiters_ > 0 || queued_reindexes_ > 0 || queue_.size() >= kBatchPages;
}

Indexer::Stats Indexer::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

void Indexer::note_error(const IndexStatus& status) {
  std::lock_guard lock(mutex_);
  stats_.last_error = status;
}

bool Indexer::ensure_open(const std::string& save_root) {
  if (index_.is_open()) return true;
  const IndexStatus status = open_or_rebuild(index_, path_, save_root);
  if (!status.ok()) note_error(status);
  // The program's end waits for the close: it copies nothing there (the log is
  // copied when the thread is idle, in this program or the next).
  index_.keep_log_at_close();
  index_.limit_cache(kWriterCacheKib);
  return index_.is_open();
}

// Runs on the indexing thread.
void Indexer::write_pages(std::deque<Job>& batch) {
  std::size_t pages = 0;
  std::string root;
  for (const Job& job : batch) {
    if (job.kind != Job::Kind::kPage) continue;
    ++pages;
    if (root.empty())
      if (const auto split = split_at_mode_folder(job.page.saved_path)) root = split->root;
  }
  // A missing or damaged database is rebuilt from this batch's save root first;
  // one that cannot be opened costs no page a read.
  if (!ensure_open(root)) {
    std::lock_guard lock(mutex_);
    stats_.failed += pages;
    return;
  }
  std::vector<PageRecord> records;
  std::vector<std::string> forgotten;
  uint64_t failed = 0;
  uint64_t texts_reused = 0;
  for (Job& job : batch) {
    if (job.kind == Job::Kind::kForget) {
      forgotten.push_back(std::move(job.page.saved_path));
      continue;
    }
    IndexedPage& page = job.page;
    PageRecord record;
    record.address = std::move(page.address);
    record.site_folder = page.site_folder.empty() ? site_folder_of(page.saved_path) : std::move(page.site_folder);
    record.saved_at = page.saved_at;
    if (page.bytes.empty()) {
      bool given = false;
      if (!read_saved_page(page.saved_path, record, page.text_known ? &page.text : nullptr, &given)) {
        ++failed;
        continue;
      }
      if (given) ++texts_reused;
    } else {
      PageContent content = page.text_known ? read_page_content(std::move(page.bytes), std::move(page.text))
                                            : read_page_content(std::move(page.bytes));
      if (content.text_given) ++texts_reused;
      record.saved_path = page.saved_path;
      record.title = std::move(content.title);
      record.text = std::move(content.text);
      if (record.title.empty()) record.title = std::filesystem::path(page.saved_path).stem().string();
      if (record.saved_at == 0) record.saved_at = static_cast<int64_t>(std::time(nullptr));
    }
    records.push_back(std::move(record));
  }
  uint64_t written = 0;
  IndexStatus status = index_.begin();
  for (std::size_t i = 0; status.ok() && i < records.size(); ++i) status = index_.put(records[i]);
  for (std::size_t i = 0; status.ok() && i < forgotten.size(); ++i) status = index_.remove(forgotten[i]);
  if (status.ok()) status = index_.commit();
  if (status.ok()) {
    written = records.size();
  } else {
    index_.rollback();
    note_error(status);
    failed += records.size();
    // Damaged under our feet: the next job sets it aside and starts anew.
    if (status.error == IndexError::kDamaged) {
      index_.close();
      set_damaged_database_aside(path_);
    }
  }
  std::lock_guard lock(mutex_);
  stats_.indexed += written;
  stats_.failed += failed;
  if (written > 0) stats_.texts_reused += texts_reused;
}

// The indexing thread, with mutex_ held.
void Indexer::gather(std::unique_lock<std::mutex>& lock) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + kGatherWait;
  while (!batch_ready()) {
    // Ended early when the jobs stop coming: a crawl that ends (or pauses) has
    // its last pages written while its tail runs, not at the program's end.
    const Clock::time_point until = std::min(end, last_queued_ + kGatherQuiet);
    if (Clock::now() >= until) return;
    wake_.wait_until(lock, until);
  }
}

// The indexing thread.
void Indexer::run() {
  // Named for top -H, perf and bench/index_cost.py, which tell its work from the crawl's.
  pthread_setname_np(pthread_self(), kThreadName);
  std::unique_lock lock(mutex_);
  bool logged = false;  // written since the last checkpoint
  for (;;) {
    // Idle after writing: the log goes into the database file now rather than
    // at the close, which the program's end would wait for (two syncs).
    if (logged && !wake_.wait_for(lock, kCheckpointIdle, [this] { return ending_ || !queue_.empty(); })) {
      lock.unlock();
      index_.checkpoint();
      lock.lock();
      logged = false;
      continue;
    }
    wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) break;  // ending, and nothing left to write
    // More pages to the transaction, but the first batch: the database is
    // opened (and a missing one filled from the saved files) while few are saved.
    if (wrote_before_) gather(lock);
    wrote_before_ = true;
    busy_ = true;
    std::deque<Job> batch;
    if (queue_.front().kind == Job::Kind::kReindex) {
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
      --queued_reindexes_;
    } else {
      while (!queue_.empty() && queue_.front().kind != Job::Kind::kReindex && batch.size() < kBatchPages) {
        queued_bytes_ -= queue_.front().page.bytes.size() + queue_.front().page.text.size();
        if (queue_.front().kind == Job::Kind::kPage) --queued_pages_;
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    lock.unlock();
    if (batch.front().kind == Job::Kind::kReindex) {
      Job& job = batch.front();
      ReindexCounts counts;
      IndexStatus status;
      if (!ensure_open({})) {
        std::lock_guard error_lock(mutex_);
        status = stats_.last_error;
      } else {
        status = index_.reindex(job.page.saved_path, &counts);
        if (!status.ok()) note_error(status);
        if (status.error == IndexError::kDamaged) {
          // Set aside, made anew and filled: the reindex asked for is that rebuild.
          index_.close();
          if (set_damaged_database_aside(path_))
            status = open_or_rebuild(index_, path_, job.page.saved_path, nullptr, &counts);
        }
      }
      if (job.done) job.done(status, counts);
    } else {
      write_pages(batch);
    }
    logged = index_.is_open();
    lock.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

}  // namespace pagehaul
