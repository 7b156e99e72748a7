#include "control/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/save_tree.h"
#include "control/context.h"
#include "support/headless_window_port.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

// The session's log shown in a headless window's panes.
void log(Context& ctx, HeadlessWindowPort& port, std::string_view text, int channel) {
  pagehaul::log(ctx, text, channel, [&port](int pane, const std::string& line) { port.append_log(pane, line); });
}
void log(Context& ctx, HeadlessWindowPort& port, const char* text, int channel) {
  if (text) log(ctx, port, std::string_view(text), channel);
}

namespace fs = std::filesystem;
using test::read_file;

class LogTest : public ::testing::Test {
 protected:
  LogTest() : ctx(test::sandbox_paths(dir.path())) {
    ctx.engine.settings.save_root.set((dir / "save").string());
    fs::create_directories(mode_folder());
  }
  fs::path mode_folder() const { return dir / "save" / kBySiteFolder; }
  fs::path record(const std::string& site, const char* file) const { return mode_folder() / site / file; }

  test::TempDir dir;
  Context ctx;
  HeadlessWindowPort port;
};

TEST_F(LogTest, ChannelsGoToTheirPaneAndRecordFile) {
  ctx.engine.site_folder_name.set("site.test");
  fs::create_directories(mode_folder() / "site.test");
  log(ctx, port, "正在下载 a", 0);
  log(ctx, port, "保存到：b", 1);
  log(ctx, port, "c", 7);  // any non-zero channel is the save log
  log(ctx, port, static_cast<const char*>(nullptr), 0);

  EXPECT_EQ(port.pane_text(0), "正在下载 a\n");
  EXPECT_EQ(port.pane_text(1), "保存到：b\nc\n");
  EXPECT_EQ(read_file(record("site.test", kDownloadRecordFile)), "正在下载 a\r\n");
  EXPECT_EQ(read_file(record("site.test", kSaveRecordFile)), "保存到：b\r\nc\r\n");
}

TEST_F(LogTest, RecordsStayInTheSiteFolderWhenSavingByKind) {
  ctx.engine.settings.save_by_kind = true;
  ctx.engine.site_folder_name.set("site.test");
  fs::create_directories(mode_folder() / "site.test");
  fs::create_directories(dir / "save" / kByKindFolder);
  // A summary carries its own line feed: each is followed by an empty line.
  log(ctx, port, "summary one\n", 0);
  log(ctx, port, "summary two\n", 0);
  EXPECT_EQ(read_file(record("site.test", kDownloadRecordFile)), "summary one\r\n\r\nsummary two\r\n\r\n");
  EXPECT_TRUE(fs::is_empty(dir / "save" / kByKindFolder));
}

TEST_F(LogTest, MissingFolderShowsThePaneOnly) {
  ctx.engine.site_folder_name.set("not.yet");
  log(ctx, port, "early", 0);
  EXPECT_EQ(port.pane_text(0), "early\n");
  EXPECT_FALSE(fs::exists(mode_folder() / "not.yet"));
  EXPECT_TRUE(fs::is_empty(mode_folder()));
}

TEST_F(LogTest, SiteNamesNeverClimbOutOfTheModeFolder) {
  struct Case {
    const char* site;
    fs::path expected;  // "" = no record file anywhere
  } cases[] = {
      {"", mode_folder() / kDownloadRecordFile},  // empty: the mode folder itself
      {"..", fs::path()},
      {".", fs::path()},
      {"a/../..", fs::path()},
  };
  for (const auto& c : cases) {
    ctx.engine.site_folder_name.set(c.site);
    log(ctx, port, "line", 0);
    if (!c.expected.empty()) {
      EXPECT_EQ(read_file(c.expected), "line\r\n") << c.site;
      fs::remove(c.expected);
    }
    EXPECT_FALSE(fs::exists(dir / "save" / kDownloadRecordFile)) << c.site;
    EXPECT_FALSE(fs::exists(dir / kDownloadRecordFile)) << c.site;
    EXPECT_TRUE(fs::is_empty(mode_folder())) << c.site;
  }
}

TEST_F(LogTest, LongLinesAreCutAtTheLineBuffer) {
  ctx.engine.site_folder_name.set("s");
  fs::create_directories(mode_folder() / "s");
  const std::string ascii(2000, 'x');
  // 170 three-byte characters = 510 bytes exactly; with one more ASCII byte in
  // front the cut would fall inside the last character.
  std::string chinese;
  for (int i = 0; i < 200; ++i) chinese += "网";
  struct Case {
    std::string text;
    std::string expected_pane;
  } cases[] = {
      {ascii, std::string(510, 'x') + "\n"},
      {std::string(510, 'y'), std::string(510, 'y') + "\n"},
      {chinese.substr(0, 510), chinese.substr(0, 510) + "\n"},
      {"a" + chinese, "a" + chinese.substr(0, 507) + "\n"},
      {std::string("ab\0cd", 5), "ab\n"},
  };
  for (const auto& c : cases) {
    port.set_log_text(0, "");
    fs::remove(record("s", kDownloadRecordFile));
    log(ctx, port, std::string_view(c.text), 0);
    EXPECT_EQ(port.pane_text(0), c.expected_pane);
    std::string on_disk = c.expected_pane;
    on_disk.insert(on_disk.size() - 1, "\r");
    EXPECT_EQ(read_file(record("s", kDownloadRecordFile)), on_disk);
  }
}

// While a session runs, lines wait in memory; none is lost or moved to the
// wrong record by a record removed meanwhile or a change of site.
TEST_F(LogTest, HeldLinesReachTheirOwnRecordsWhole) {
  fs::create_directories(mode_folder() / "a");
  fs::create_directories(mode_folder() / "b");
  hold_record_lines(ctx);
  ctx.engine.site_folder_name.set("a");
  log(ctx, port, "one", 0);
  fs::remove(record("a", kDownloadRecordFile));  // the user clears the record mid-session
  log(ctx, port, "two", 0);
  flush_record_files(ctx);
  EXPECT_EQ(read_file(record("a", kDownloadRecordFile)), "one\r\ntwo\r\n");

  log(ctx, port, "three", 0);
  ctx.engine.site_folder_name.set("b");
  log(ctx, port, "four", 0);
  release_record_lines(ctx);
  EXPECT_EQ(read_file(record("a", kDownloadRecordFile)), "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(read_file(record("b", kDownloadRecordFile)), "four\r\n");
  // Between sessions a line is on disk as soon as it is logged.
  log(ctx, port, "five", 0);
  EXPECT_EQ(read_file(record("b", kDownloadRecordFile)), "four\r\nfive\r\n");
}

TEST_F(LogTest, ManyThreadsLogWholeLinesInOneOrder) {
  ctx.engine.site_folder_name.set("site.test");
  fs::create_directories(mode_folder() / "site.test");
  constexpr int kThreads = 6;
  constexpr int kLines = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kLines; ++i) {
        const std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i) + std::string(40, 'z');
        log(ctx, port, line, i % 2);
      }
    });
  }
  for (auto& th : threads) th.join();

  for (int channel = 0; channel < 2; ++channel) {
    std::string expected_file;
    for (const std::string& line : port.appended_lines(channel)) {
      expected_file += line.substr(0, line.size() - 1) + "\r\n";
    }
    EXPECT_EQ(port.appended_lines(channel).size(), static_cast<std::size_t>(kThreads * kLines / 2));
    // The record holds the pane's lines whole and in the pane's order.
    EXPECT_EQ(read_file(record("site.test", channel == 0 ? kDownloadRecordFile : kSaveRecordFile)), expected_file);
    // And each thread's lines keep their own order.
    std::vector<int> next(kThreads, channel);
    for (const std::string& line : port.appended_lines(channel)) {
      int t = -1, i = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
      EXPECT_EQ(i, next[t]);
      next[t] = i + 2;
    }
  }
}

}  // namespace
}  // namespace pagehaul
