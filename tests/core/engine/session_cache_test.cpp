#include "engine/session_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "engine/engine_thread.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;

std::string read_entry(const SessionCache& cache, const std::string& url) {
  const std::optional<SessionCache::Entry> entry = cache.find(url);
  if (!entry) return "<none>";
  std::string bytes;
  if (!cache.read(*entry, bytes)) return "<unreadable>";
  return bytes;
}

TEST(SessionCacheFile, KeepsBytesSideBySideAndLeavesNothingInTheFolder) {
  test::TempDir dir;
  SessionCache cache;
  cache.set_folder(dir.path().string());
  const std::string big(300 * 1024, 'b');  // more than one copy block
  const std::string saved = (dir.path() / "saved.bin").string();
  { std::ofstream(saved, std::ios::binary) << big; }

  cache.keep_bytes("http://h/a.css", "http://h/a.css", 3, "a{}");
  cache.keep_file("http://h/big.bin", "http://h/moved/big.bin", -1, saved);
  cache.keep_bytes("http://h/empty", "http://h/empty", 0, "");
  cache.keep_error("http://h/gone.gif", 404);
  cache.keep_bytes("http://h/a.css", "http://h/a.css", 3, "other");  // the first answer stays

  EXPECT_EQ(read_entry(cache, "http://h/a.css"), "a{}");
  EXPECT_EQ(read_entry(cache, "http://h/big.bin"), big);
  EXPECT_EQ(cache.find("http://h/big.bin")->final_url, "http://h/moved/big.bin");
  EXPECT_EQ(read_entry(cache, "http://h/empty"), "");
  EXPECT_EQ(cache.find("http://h/gone.gif")->status, 404);
  EXPECT_FALSE(cache.claim("http://h/a.css")) << "kept already";

  fs::remove(saved);
  EXPECT_TRUE(fs::is_empty(dir.path())) << "the kept bytes have no name in the folder";
}

TEST(SessionCacheFile, AnEndedSessionsEntriesAreGoneAndReadNothing) {
  test::TempDir dir;
  SessionCache cache;
  cache.set_folder(dir.path().string());
  cache.keep_bytes("http://h/old.js", "http://h/old.js", -1, "old bytes");
  const SessionCache::Entry old = *cache.find("http://h/old.js");

  cache.clear();
  EXPECT_FALSE(cache.find("http://h/old.js"));
  // The next session keeps its own bytes in the same file, from the start.
  cache.keep_bytes("http://h/new.js", "http://h/new.js", -1, "the next session's bytes");
  EXPECT_EQ(read_entry(cache, "http://h/new.js"), "the next session's bytes");
  std::string bytes;
  EXPECT_FALSE(cache.read(old, bytes)) << "an entry held across the end reads nothing, not the next session's bytes";
}

// The cache holds a bounded number of bytes: a dropped entry gives its room back
// (and its neighbours keep theirs); past the bound nothing more is kept.
TEST(SessionCacheFile, HoldsBoundedBytesAndDroppedEntriesGiveTheirRoomBack) {
  test::TempDir dir;
  constexpr int64_t kBound = 8 * 1024;
  SessionCache cache(kBound);
  cache.set_folder(dir.path().string());
  const std::string body(1024, 'p');
  int kept = 0;
  for (int i = 0; i < 12; ++i) {
    const std::string url = "http://h/page" + std::to_string(i) + ".html";
    cache.keep_bytes(url, url, -1, body);
    kept += cache.find(url) ? 1 : 0;
  }
  EXPECT_EQ(kept, 8) << "kept up to the bound, not beyond";
  EXPECT_EQ(cache.bytes_held(), kBound);

  cache.drop("http://h/page0.html");
  EXPECT_FALSE(cache.find("http://h/page0.html"));
  EXPECT_EQ(cache.bytes_held(), kBound - 1024);
  cache.keep_bytes("http://h/late.css", "http://h/late.css", 4, "b{};");
  EXPECT_EQ(read_entry(cache, "http://h/late.css"), "b{};") << "room given back is room to keep";
  EXPECT_EQ(read_entry(cache, "http://h/page1.html"), body) << "a neighbour of the dropped entry reads whole";
}

TEST(SessionCacheFile, AFolderItCannotWriteInKeepsNothing) {
  for (const std::string& folder : {std::string(), std::string("/nonexistent/pagehaul-cache")}) {
    SessionCache cache;
    cache.set_folder(folder);
    cache.keep_bytes("http://h/a.css", "http://h/a.css", 3, "a{}");
    EXPECT_FALSE(cache.find("http://h/a.css")) << folder;
  }
}

// A page waits for the bytes a lane fetches ahead for as long as that takes,
// and is let go at once when its own thread is asked to stop.
TEST(SessionCacheFile, AWaitForAnAddressFetchedAheadEndsWithTheFetchOrAStop) {
  test::TempDir dir;
  SessionCache cache;
  cache.set_folder(dir.path().string());
  ASSERT_TRUE(cache.claim("http://h/a"));
  ThreadRegistry threads;
  std::optional<SessionCache::Entry> got;
  auto waiter = threads.start([&] { got = cache.find_when_fetched("http://h/a"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  cache.keep_bytes("http://h/a", "http://h/a", 3, "abc");
  cache.unclaim("http://h/a");
  threads.join_all();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(read_entry(cache, "http://h/a"), "abc");

  ASSERT_TRUE(cache.claim("http://h/b"));  // a fetch that never ends
  std::atomic<bool> returned{false};
  ThreadHandle stopped;
  stopped.set(threads.start([&] {
    got = cache.find_when_fetched("http://h/b");
    returned = true;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  stopped.request_stop();
  stopped.wait_ended();
  EXPECT_TRUE(returned.load());
  EXPECT_FALSE(got.has_value());
  cache.unclaim("http://h/b");
}

// Workers that find a file's bytes kept at once save it one after the other:
// the second sees the first's file saved and does not write or log it again.
TEST(SessionCacheFile, OneWorkerAtATimeSavesUnderAPath) {
  test::TempDir dir;
  SessionCache cache;
  cache.set_folder(dir.path().string());
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> written{0};
  auto worker = [&] {
    for (int i = 0; i < 200; ++i) {
      const SessionCache::SaveTurn turn(cache, "/save/picture/1_a.gif");
      most = std::max(most.load(), ++inside);
      if (!cache.saved_at("/save/picture/1_a.gif", "http://h/a.gif")) {
        ++written;
        cache.note_saved("/save/picture/1_a.gif", "http://h/a.gif");
      }
      --inside;
    }
  };
  std::thread a(worker), b(worker), c(worker);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(most.load(), 1) << "two workers saved under one path at once";
  EXPECT_EQ(written.load(), 1);
  // Other paths take their turns beside it.
  const SessionCache::SaveTurn one(cache, "/save/x");
  const SessionCache::SaveTurn other(cache, "/save/y");
}

}  // namespace
}  // namespace pagehaul
