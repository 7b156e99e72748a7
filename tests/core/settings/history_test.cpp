#include "settings/history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/save_tree.h"
#include "control/context.h"
#include "support/headless_window_port.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

// The re-download question put to a headless window.
AskYesNo asker(HeadlessWindowPort& port) {
  return [&port](const char* question) { return port.ask_yes_no(question); };
}

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

std::string history_bytes(const std::vector<std::string>& entries) {
  std::string bytes;
  for (const auto& e : entries) bytes += e + '\003';
  return bytes;
}

std::vector<std::string> numbered(int first, int count) {
  std::vector<std::string> entries;
  for (int i = first; i < first + count; ++i) entries.push_back("http://site" + std::to_string(i) + ".test/");
  return entries;
}

class HistoryTest : public ::testing::Test {
 protected:
  HistoryTest() : ctx(test::sandbox_paths(dir.path())) {
    ctx.engine.settings.save_root.set((dir / "save").string());
    fs::create_directories(sites());
  }
  fs::path sites() const { return dir / "save" / kBySiteFolder; }
  std::string history() const { return read_file(ctx.paths.history_file); }
  void set_history(const std::vector<std::string>& entries) {
    write_file(ctx.paths.history_file, history_bytes(entries));
  }

  test::TempDir dir;
  Context ctx;
  HeadlessWindowPort port;
};

TEST_F(HistoryTest, ListShowsTheEightNewest) {
  list_history(ctx, port);
  EXPECT_TRUE(port.address_history().empty());

  set_history(numbered(0, 12));
  list_history(ctx, port);
  EXPECT_EQ(port.address_history(), numbered(0, 8));

  write_file(ctx.paths.history_file, test::data_file("history/last_entry_unterminated.ini"));
  list_history(ctx, port);
  EXPECT_EQ(port.address_history(), numbered(0, 3));

  write_file(ctx.paths.history_file, test::data_file("history/entry_of_2000_bytes.ini"));
  list_history(ctx, port);
  EXPECT_EQ(port.address_history(), std::vector<std::string>{"a"});
}

TEST_F(HistoryTest, NewAddressesGoToTheFrontUpToOneHundred) {
  EXPECT_EQ(history_step(ctx, ctx.engine, asker(port), "http://first.test/"), HistoryStep::kGoOn);
  EXPECT_EQ(history(), history_bytes({"http://first.test/"}));

  set_history(numbered(0, 100));
  EXPECT_EQ(history_step(ctx, ctx.engine, asker(port), "http://new.test/"), HistoryStep::kGoOn);
  std::vector<std::string> expected{"http://new.test/"};
  for (const auto& e : numbered(0, 99)) expected.push_back(e);
  EXPECT_EQ(history(), history_bytes(expected));
  EXPECT_TRUE(port.questions().empty());
  EXPECT_FALSE(fs::exists(ctx.paths.history_temp_file));

  // Differs only in case: a new entry, no question.
  set_history({"http://Case.test/"});
  history_step(ctx, ctx.engine, asker(port), "http://case.test/");
  EXPECT_EQ(history(), history_bytes({"http://case.test/", "http://Case.test/"}));
  EXPECT_TRUE(port.questions().empty());
}

TEST_F(HistoryTest, KnownAddressAsksThenMovesToTheFront) {
  const auto hundred = numbered(0, 100);
  set_history(hundred);
  port.set_yes_no_answer(true);
  EXPECT_EQ(history_step(ctx, ctx.engine, asker(port), hundred[49]), HistoryStep::kGoOn);
  ASSERT_EQ(port.questions().size(), 1u);
  EXPECT_EQ(port.questions()[0], "已经下载过这个地址，重新下载会覆盖原来的文件。是否重新下载？");
  std::vector<std::string> expected{hundred[49]};
  for (int i = 0; i < 100; ++i)
    if (i != 49) expected.push_back(hundred[i]);
  EXPECT_EQ(history(), history_bytes(expected));

  // The newest entry again: nothing changes.
  const std::string before = history();
  EXPECT_EQ(history_step(ctx, ctx.engine, asker(port), hundred[49]), HistoryStep::kGoOn);
  EXPECT_EQ(history(), before);

  // No: cancelled, the history stays as it was.
  port.set_yes_no_answer(false);
  EXPECT_EQ(history_step(ctx, ctx.engine, asker(port), hundred[10]), HistoryStep::kCancelled);
  EXPECT_EQ(history(), before);
  EXPECT_FALSE(fs::exists(ctx.paths.history_temp_file));
}

TEST_F(HistoryTest, DamagedHistoryIsReplacedByTheAddress) {
  struct Case {
    const char* name;
    std::string file;
    std::string expected;
  } cases[] = {
      {"last entry without 0x03", history_bytes(numbered(0, 5)) + "http://cut.test/",
       history_bytes({"http://x.test/"})},
      {"entry of 2000 bytes", "a\003" + std::string(2000, 'b') + "\003", history_bytes({"http://x.test/"})},
      {"random bytes without 0x03", std::string(3000, 'r'), history_bytes({"http://x.test/"})},
      {"empty", "", history_bytes({"http://x.test/"})},
      // Found before the damage: the complete entries stay, the damaged tail goes.
      {"damage after the address", history_bytes({"a", "http://x.test/", "b"}) + "tail",
       history_bytes({"http://x.test/", "a", "b"})},
  };
  for (const auto& c : cases) {
    write_file(ctx.paths.history_file, c.file);
    EXPECT_EQ(history_step(ctx, ctx.engine, asker(port), "http://x.test/"), HistoryStep::kGoOn) << c.name;
    EXPECT_EQ(history(), c.expected) << c.name;
  }

  std::mt19937 gen(3);
  for (int round = 0; round < 30; ++round) {
    std::string bytes(gen() % 20000, '\0');
    for (char& c : bytes) c = static_cast<char>(gen() % 50 == 0 ? 3 : gen() & 0xFF);
    write_file(ctx.paths.history_file, bytes);
    history_step(ctx, ctx.engine, asker(port), "http://y.test/");
    const std::string after = history();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), '\003');
    EXPECT_EQ(after.rfind("http://y.test/\003", 0), 0u);
    EXPECT_LE(static_cast<std::size_t>(std::count(after.begin(), after.end(), '\003')), kHistoryMax);
  }
}

TEST_F(HistoryTest, AddressesTheFileCannotHold) {
  set_history({"http://a.test/"});
  const std::string before = history();
  EXPECT_EQ(history_step(ctx, ctx.engine, asker(port), ""), HistoryStep::kCancelled);
  for (const std::string& address : {std::string("http://a.test/\003b"), std::string("http://a.test/\nb"),
                                     std::string("http://a.test/\0b", 16), "http://a.test/" + std::string(1990, 'x')}) {
    EXPECT_EQ(history_step(ctx, ctx.engine, asker(port), address), HistoryStep::kGoOn);
    EXPECT_EQ(history(), before);
  }
  // The longest address that fits one block is kept and read back.
  const std::string longest = "http://a.test/" + std::string(1985, 'x');
  ASSERT_EQ(longest.size(), 1999u);
  history_step(ctx, ctx.engine, asker(port), longest);
  list_history(ctx, port);
  EXPECT_EQ(port.address_history(), (std::vector<std::string>{longest, "http://a.test/"}));
}

TEST_F(HistoryTest, StaleScratchFileIsNeverTakenForHistory) {
  write_file(ctx.paths.history_temp_file, history_bytes({"http://stale.test/"}));
  history_step(ctx, ctx.engine, asker(port), "http://new.test/");
  EXPECT_EQ(history(), history_bytes({"http://new.test/"}));
  EXPECT_FALSE(fs::exists(ctx.paths.history_temp_file));
}

// Yes to the question updates the copy in place: the step itself removes
// nothing, whatever the mode, the answer or the run.
TEST_F(HistoryTest, ARepeatedAddressLeavesItsCopyInPlace) {
  const auto make_site = [&](const char* name) {
    fs::create_directories(sites() / name / "picture");
    write_file(sites() / name / "网页.htm", "old");
  };
  set_history({"http://example.com", "https://b.test/news"});
  make_site("example.com");
  make_site("b.test-news");

  for (const bool by_kind : {true, false}) {
    ctx.engine.settings.save_by_kind = by_kind;
    EXPECT_EQ(history_step(ctx, ctx.engine, asker(port), "http://example.com"), HistoryStep::kGoOn);
    EXPECT_EQ(port.questions().back(), kAskRedownload);
    EXPECT_EQ(read_file(sites() / "example.com" / "网页.htm"), "old") << by_kind;
  }

  // During a list run nothing is asked, and nothing goes either.
  ctx.timed_run.repeat_count = -1;
  port.set_yes_no_answer(false);
  const std::size_t asked = port.questions().size();
  EXPECT_EQ(history_step(ctx, ctx.engine, asker(port), "https://b.test/news"), HistoryStep::kGoOn);
  EXPECT_EQ(port.questions().size(), asked);
  EXPECT_TRUE(fs::exists(sites() / "b.test-news" / "网页.htm"));

  // Cancelled: the folder stays.
  ctx.timed_run.repeat_count = -2;
  EXPECT_EQ(history_step(ctx, ctx.engine, asker(port), "http://example.com"), HistoryStep::kCancelled);
  EXPECT_TRUE(fs::exists(sites() / "example.com" / "网页.htm"));
}

TEST_F(HistoryTest, HostileAddressesRemoveNothing) {
  // Sentinels at every level above a site folder, a folder outside the save
  // root, and a site folder that is a link to it.
  write_file(dir / "above.txt", "a");
  write_file(dir / "save" / "root.txt", "r");
  write_file(sites() / "mode.txt", "m");
  fs::create_directories(sites() / "other.test");
  fs::create_directories(dir / "outside");
  write_file(dir / "outside" / "keep.txt", "k");
  fs::create_directory_symlink(dir / "outside", sites() / "linked.test");

  const char* const addresses[] = {
      "http://./",    "http://../", "http://..", "https://../../",     "http://%2e%2e/",
      "http://中文/", "http:///",   "http://",   "http://linked.test",
  };
  ctx.timed_run.repeat_count = -1;  // no questions
  fs::create_directories(sites() / "unknown");
  write_file(sites() / "unknown" / "f.txt", "u");
  for (const char* address : addresses) {
    const std::string a = address;
    set_history({a});
    EXPECT_EQ(history_step(ctx, ctx.engine, asker(port), a), HistoryStep::kGoOn) << a;
    EXPECT_EQ(read_file(dir / "above.txt"), "a") << a;
    EXPECT_EQ(read_file(dir / "save" / "root.txt"), "r") << a;
    EXPECT_EQ(read_file(sites() / "mode.txt"), "m") << a;
    EXPECT_TRUE(fs::is_directory(sites() / "other.test")) << a;
    EXPECT_EQ(read_file(dir / "outside" / "keep.txt"), "k") << a;
    EXPECT_EQ(read_file(sites() / "unknown" / "f.txt"), "u") << a;
  }
  EXPECT_TRUE(fs::is_symlink(sites() / "linked.test"));
}

}  // namespace
}  // namespace pagehaul
