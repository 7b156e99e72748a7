#include "index/indexer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/save_tree.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class IndexerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_ = dir_.path() / "save" / kBySiteFolder / "site.example";
    fs::create_directories(site_);
    fs::create_directories(dir_.path() / "data");
    db_path_ = search_database_path((dir_.path() / "data").string());
  }
  // A page saved on disk and the event that names it.
  IndexedPage save(const std::string& name, const std::string& bytes) {
    const fs::path path = site_ / name;
    test::write_file(path, bytes);
    return IndexedPage{"https://site.example/" + name, path.string(), "", bytes, 0, {}, false};
  }
  std::size_t hits(SearchIndex& index, const std::string& query) {
    SearchResult result;
    EXPECT_TRUE(index.search(query, 10000, result).ok());
    return result.hits.size();
  }

  test::TempDir dir_;
  fs::path site_;
  std::string db_path_;
};

TEST_F(IndexerTest, IndexesQueuedPagesAndReplacesASavedAgainPage) {
  {
    Indexer indexer(db_path_);
    indexer.enqueue(save("a.htm", "<title>甲</title>旧的防火墙说明"));
    indexer.enqueue(save("b.htm", "<title>乙</title>软件包列表"));
    indexer.wait_idle();
    indexer.enqueue(save("a.htm", "<title>甲</title>新的网络过滤说明"));
    // A page queued without its bytes is read from its file.
    IndexedPage from_disk = save("c.htm", "<title>丙</title>从磁盘读到的内核文本");
    from_disk.bytes.clear();
    indexer.enqueue(from_disk);
    indexer.forget((site_ / "b.htm").string());
    indexer.wait_idle();
    const Indexer::Stats stats = indexer.stats();
    EXPECT_EQ(stats.indexed, 4u);
    EXPECT_EQ(stats.failed, 0u);
    EXPECT_TRUE(stats.last_error.ok()) << stats.last_error.message;
  }
  SearchIndex index;
  ASSERT_TRUE(index.open(db_path_).ok());
  EXPECT_EQ(index.page_count(), 2);
  EXPECT_EQ(hits(index, "防火墙"), 0u);
  EXPECT_EQ(hits(index, "网络过滤"), 1u);
  EXPECT_EQ(hits(index, "软件包"), 0u);
  EXPECT_EQ(hits(index, "内核"), 1u);
  SearchResult result;
  ASSERT_TRUE(index.search("网络过滤", 1, result).ok());
  EXPECT_EQ(result.hits.at(0).address, "https://site.example/a.htm");
  EXPECT_EQ(result.hits.at(0).site_folder, "site.example");
}

// The pages in the database file itself, its write-ahead log left aside; -1
// when it cannot be read (caught halfway through a write).
int64_t pages_in_file(const std::string& db_path) {
  sqlite3* db = nullptr;
  int64_t pages = -1;
  if (sqlite3_open_v2(("file:" + db_path + "?immutable=1").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                      nullptr) == SQLITE_OK) {
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM pages", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
      pages = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
  }
  sqlite3_close(db);
  return pages;
}

TEST_F(IndexerTest, AQueuedPageTakesTheTextItsSaverExtractedAlready) {
  Indexer indexer(db_path_);
  indexer.enqueue(save("first.htm", "<title>一</title>先写入的页面"));
  indexer.wait_idle();  // from here on the indexing thread gathers pages before it writes
  const std::string page = (site_ / "a.htm").string();
  indexer.enqueue(save("a.htm", "<title>甲</title>页面本身的字"));
  EXPECT_FALSE(indexer.supply_text((site_ / "never-queued.htm").string(), "无关"));
  // Handed its text while it waits (the page's own words stand in for what the
  // crawl's text thread extracted: a different text shows which one was kept).
  const bool given = indexer.supply_text(page, "文本线程给的字");
  EXPECT_FALSE(indexer.supply_text(page, "第二次"));  // one text per queued page
  indexer.wait_idle();
  EXPECT_FALSE(indexer.supply_text(page, "写完以后"));  // written: nothing waits for it
  SearchIndex index;
  ASSERT_TRUE(index.open(db_path_).ok());
  EXPECT_EQ(hits(index, "文本线程"), given ? 1u : 0u);
  EXPECT_EQ(hits(index, "页面本身"), given ? 0u : 1u);
  EXPECT_EQ(hits(index, "第二次"), 0u);
  EXPECT_EQ(indexer.stats().texts_reused, given ? 1u : 0u);
  EXPECT_EQ(indexer.stats().indexed, 2u);

  // A page queued without its bytes (a large one) takes its text too, beside
  // the bytes read back from its file.
  IndexedPage large = save("b.htm", "<title>乙</title>磁盘上的字");
  large.bytes.clear();
  indexer.enqueue(large);
  const bool given_large = indexer.supply_text(large.saved_path, "大页面的文本");
  indexer.wait_idle();
  EXPECT_EQ(hits(index, "大页面"), given_large ? 1u : 0u);
  EXPECT_EQ(hits(index, "磁盘上"), given_large ? 0u : 1u);
}

TEST_F(IndexerTest, GatheredPagesAreWrittenWhenTheyStopComingAndAtTheEnd) {
  {
    // Nobody waits: the pages the indexing thread gathers for one transaction
    // are written once no more come, and then its log goes into the file.
    Indexer indexer(db_path_);
    for (int i = 0; i < 10; ++i)
      indexer.enqueue(save("p" + std::to_string(i) + ".htm", "<p>软件包第" + std::to_string(i) + "页"));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (pages_in_file(db_path_) != 10 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pages_in_file(db_path_), 10);
    // Pages still gathering when the Indexer ends are written before it ends.
    for (int i = 0; i < 10; ++i)
      indexer.enqueue(save("q" + std::to_string(i) + ".htm", "<p>防火墙第" + std::to_string(i) + "条"));
  }
  SearchIndex index;
  ASSERT_TRUE(index.open(db_path_).ok());
  EXPECT_EQ(index.page_count(), 20);
  EXPECT_EQ(hits(index, "防火墙第"), 10u);
}

TEST_F(IndexerTest, AFullQueueNeverHoldsTheCallerAndLosesOnlyWhatItCounts) {
  // Another program holds the write lock; the indexing thread waits for it in
  // a reindex (of a folder holding nothing) queued first, so every page below
  // meets the queue's bounds.
  SearchIndex other;
  ASSERT_TRUE(other.open(db_path_).ok());
  ASSERT_TRUE(other.begin().ok());
  constexpr int kPages = 12;
  {
    Indexer indexer(db_path_, Indexer::Limits{4, 64});
    indexer.reindex((dir_.path() / "nothing").string());
    for (int i = 0; i < kPages; ++i) {
      const std::string n = std::to_string(i);
      // On disk the page says 磁盘, in the event 内存: which one the index
      // holds tells whether the queue gave up the page's bytes.
      IndexedPage page = save("p" + n + ".htm", "<p>磁盘页面 p" + n + "x");
      page.bytes = "<p>内存页面 p" + n + "x" + std::string(40, ' ');
      indexer.enqueue(std::move(page));
    }
    std::this_thread::sleep_for(50ms);
    other.rollback();
    indexer.wait_idle();
    const Indexer::Stats stats = indexer.stats();
    EXPECT_EQ(stats.dropped, 8u);  // p0..p7, the oldest
    EXPECT_EQ(stats.indexed, 4u);
    EXPECT_EQ(stats.failed, 0u);
  }
  other.close();
  SearchIndex index;
  ASSERT_TRUE(index.open(db_path_).ok());
  // Only the newest page's bytes fitted in the queue's 64; p8..p10 gave theirs
  // up and were read back from disk.
  EXPECT_EQ(hits(index, "内存页面 p11x"), 1u);
  EXPECT_EQ(hits(index, "磁盘页面"), 3u);
  EXPECT_EQ(hits(index, "p7x"), 0u);
  EXPECT_EQ(hits(index, "p8x"), 1u);
}

TEST_F(IndexerTest, AMissingDatabaseIsFilledFromTheSaveRootOfTheFirstPage) {
  test::write_file(site_ / "old.htm", "<title>旧页</title>早先保存的防火墙页面");
  {
    Indexer indexer(db_path_);
    indexer.enqueue(save("new.htm", "<title>新页</title>刚保存的防火墙页面"));
    indexer.wait_idle();
  }
  SearchIndex index;
  ASSERT_TRUE(index.open(db_path_).ok());
  EXPECT_EQ(hits(index, "防火墙页面"), 2u);
}

TEST_F(IndexerTest, ReindexRunsOnTheIndexingThreadAndReportsItsEnd) {
  test::write_file(site_ / "a.htm", "<p>防火墙");
  test::write_file(site_ / "b.htm", "<p>软件包");
  Indexer indexer(db_path_);
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  ReindexCounts seen;
  std::thread::id caller = std::this_thread::get_id(), ran_on;
  indexer.reindex((dir_.path() / "save").string(), [&](const IndexStatus& status, const ReindexCounts& counts) {
    EXPECT_TRUE(status.ok()) << status.message;
    std::lock_guard lock(mutex);
    seen = counts;
    ran_on = std::this_thread::get_id();
    done = true;
    ended.notify_all();
  });
  std::unique_lock lock(mutex);
  ASSERT_TRUE(ended.wait_for(lock, 30s, [&] { return done; }));
  EXPECT_EQ(seen.pages, 2u);
  EXPECT_NE(ran_on, caller);
}

// A child process indexes page after page and is killed at some moment; the
// database must open, pass its checks, answer queries, and a reindex must bring
// back every saved page.
TEST_F(IndexerTest, SurvivesAKillDuringIndexing) {
  constexpr int kPages = 400;
  for (int i = 0; i < kPages; ++i)
    test::write_file(site_ / ("p" + std::to_string(i) + ".htm"), "<title>第" + std::to_string(i) +
                                                                     "页</title><p>防火墙规则第" + std::to_string(i) +
                                                                     "条" + std::string(2000, 'x'));
  // Each round kills the child at a later moment.
  for (const auto delay : {5ms, 40ms, 150ms}) {
    SCOPED_TRACE(delay.count());
    fs::remove(db_path_);
    fs::remove(db_path_ + "-wal");
    fs::remove(db_path_ + "-shm");
    {
      SearchIndex made;  // made beforehand, so that the child only adds pages
      ASSERT_TRUE(made.open(db_path_).ok());
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Indexer indexer(db_path_);
      for (int round = 0; round < 1000; ++round)
        for (int i = 0; i < kPages; ++i) {
          const fs::path path = site_ / ("p" + std::to_string(i) + ".htm");
          indexer.enqueue(IndexedPage{"https://site.example/", path.string(), "", "", 0, {}, false});
          if (i % 50 == 0) indexer.wait_idle();
        }
      _exit(0);
    }
    std::this_thread::sleep_for(delay);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    SearchIndex index;
    const IndexStatus opened = index.open(db_path_);
    ASSERT_TRUE(opened.ok()) << opened.message;
    ASSERT_TRUE(index.check().ok());
    const int64_t before = index.page_count();
    EXPECT_EQ(hits(index, "防火墙规则"), static_cast<std::size_t>(before));
    ASSERT_TRUE(index.reindex((dir_.path() / "save").string()).ok());
    EXPECT_EQ(index.page_count(), kPages);
    EXPECT_EQ(hits(index, "防火墙规则第399条"), 1u);
  }
}

}  // namespace
}  // namespace pagehaul
