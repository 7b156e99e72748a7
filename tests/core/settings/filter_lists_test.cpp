/*
 * Checks the blocked and allowed address lists, whose files hold two flag characters and then
 * keywords that each end in byte 3. scan_keywords compares one address with one file; blocked_test
 * and allowed_test turn its outcome into pass or refuse, with the on flags taken from the settings
 * record. write_keyword_list and read_keyword_list save and load whole lists. load_settings copies
 * the flags from the files into the record, so it has to run after a file is rewritten and before
 * the two tests are asked.
 */
#include "settings/filter_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "control/context.h"
#include "settings/settings_store.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using S = SettingsRecord;

// Flag bytes and keywords as a list file holds them.
std::string list_file(const char* flags, std::initializer_list<std::string> keywords) {
  // The first flag switches the list on, the second ignores case. The separator follows the last
  // keyword too: "10" with "ads" gives "10ads\003", and no keywords leave the two flags alone.
  std::string bytes = flags;
  for (const auto& k : keywords) bytes += k + '\003';
  return bytes;
}

class FilterListsTest : public ::testing::Test {
 protected:
  FilterListsTest() : ctx(test::sandbox_paths(dir.path())) {}
  const std::string& blocked() const { return ctx.paths.blocked_list_file; }
  const std::string& allowed() const { return ctx.paths.allowed_list_file; }

  // Must stay declared before ctx: members are initialised in declaration order, and ctx is built
  // from dir.path().
  test::TempDir dir;
  Context ctx;
};

TEST_F(FilterListsTest, KeywordScan) {
  const std::string long_address(300, 'a');
  const std::string nine = list_file("11", {"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"});
  // kExhausted means the file ended properly without a match. kMissingSeparator means that the
  // bytes ran out, or a keyword passed 255 bytes, before a separator came. In "10zz\003abc", zz
  // does not match and the unfinished abc is not compared, although the address contains it. An
  // empty keyword matches when case is kept but not when it is ignored.
  struct Case {
    const char* name;
    std::string file;
    const char* address;
    bool ignore_case;
    KeywordScan expected;
  } cases[] = {
      {"flags only", "11", "http://a.test/", false, KeywordScan::kExhausted},
      {"plain match", list_file("10", {"ads", "track"}), "http://a.test/track/1", false, KeywordScan::kMatch},
      {"no match", list_file("10", {"ads"}), "http://a.test/", false, KeywordScan::kExhausted},
      {"eighth keyword", nine, "http://a.test/k8", false, KeywordScan::kMatch},
      {"ninth keyword never counts", nine, "http://a.test/k9", false, KeywordScan::kExhausted},
      {"case differs", list_file("11", {"ABC"}), "http://abc.test/", false, KeywordScan::kExhausted},
      {"ignore case", list_file("11", {"ABC"}), "http://abc.test/", true, KeywordScan::kMatch},
      {"Chinese byte for byte", list_file("11", {"新闻"}), "http://a.test/新闻", true, KeywordScan::kMatch},
      {"Chinese differs", list_file("11", {"新闻"}), "http://a.test/新", true, KeywordScan::kExhausted},
      {"empty keyword, case kept", list_file("10", {""}), "http://a.test/", false, KeywordScan::kMatch},
      {"empty keyword, case ignored", list_file("11", {""}), "http://a.test/", true, KeywordScan::kExhausted},
      {"missing separator", "10abc", "http://x.test/", false, KeywordScan::kMissingSeparator},
      {"damage after a keyword", "10zz\003abc", "http://x.test/abc", false, KeywordScan::kMissingSeparator},
      {"keyword of 256 bytes", "10" + std::string(256, 'a') + '\003', "http://a.test/", false,
       KeywordScan::kMissingSeparator},
      {"keyword of 255 bytes", "10" + std::string(255, 'a') + '\003', long_address.c_str(), false, KeywordScan::kMatch},
  };
  for (const auto& c : cases) {
    write_file(blocked(), c.file);
    EXPECT_EQ(scan_keywords(blocked(), c.address, c.ignore_case), c.expected) << c.name;
  }
  fs::remove(blocked());
  // A missing file has a result of its own because the two lists treat it differently: the blocked
  // list lets the address pass, the allowed list refuses it.
  EXPECT_EQ(scan_keywords(blocked(), "http://a.test/", false), KeywordScan::kNotOpened);
}

TEST_F(FilterListsTest, BlockedAndAllowedTests) {
  // A match refuses in the blocked list and passes in the allowed one; a scan without a match does
  // the reverse. Damage passes in both, so "10ads" without its separator blocks nothing. An empty
  // address is refused as soon as either list is on, even with no keywords.
  struct Case {
    const char* name;
    const char* filter;  // nullptr = no file
    const char* allow;
    const char* address;
    bool passes;  // both tests in the session's order: blocked first
  } cases[] = {
      {"both off", "00a\003", "00b\003", "", true},
      {"blocked on, flags only", "10", nullptr, "http://a.test/", true},
      {"allowed on, flags only", nullptr, "10", "http://a.test/", false},
      {"allowed on, empty address", nullptr, "10a\003", "", false},
      {"blocked on, empty address", "10", nullptr, "", false},
      {"blocked keyword", "10ads\003", nullptr, "http://a.test/ads", false},
      {"blocked, ignore case", "11ADS\003", nullptr, "http://a.test/ads", false},
      {"blocked, case kept", "10ADS\003", nullptr, "http://a.test/ads", true},
      {"allowed keyword", nullptr, "10news\003", "http://a.test/news", true},
      {"allowed, no keyword", nullptr, "10news\003", "http://a.test/ads", false},
      {"blocked decides first", "10ads\003", "10ads\003", "http://a.test/ads", false},
      {"damaged blocked list passes", "10ads", nullptr, "http://a.test/ads", true},
      {"damaged allowed list passes", nullptr, "10news", "http://a.test/ads", true},
      {"blocked list on but file missing", nullptr, nullptr, "http://a.test/", true},
  };
  for (const auto& c : cases) {
    // A nullptr row means no file, so what the previous row wrote has to go first.
    fs::remove(blocked());
    fs::remove(allowed());
    if (c.filter) write_file(blocked(), c.filter);
    if (c.allow) write_file(allowed(), c.allow);
    load_settings(ctx);  // takes the flags from the files, as every session start does
    const bool passes = blocked_test(ctx, c.address) && allowed_test(ctx, c.address);
    EXPECT_EQ(passes, c.passes) << c.name;
  }
  // A missing allowed list refuses when the list is switched on in the record.
  fs::remove(allowed());
  // Set in the record directly, because load_settings would leave the list off while its file is
  // missing, as the last row above shows.
  ctx.settings_record.set_byte(S::kAllowedOn, 1);
  EXPECT_FALSE(allowed_test(ctx, "http://a.test/"));
  ctx.settings_record.set_byte(S::kBlockedOn, 1);
  fs::remove(blocked());
  EXPECT_TRUE(blocked_test(ctx, "http://a.test/"));
}

TEST_F(FilterListsTest, WriterAndReaderRoundTrip) {
  KeywordList list;
  list.on = true;
  list.ignore_case = false;
  // Three entries must be dropped: the one of 300 bytes exceeds the 255 a reader accepts, the
  // empty one holds nothing to search for, and "a\003b" would be read back as two keywords, a and
  // b. The one of exactly 255 bytes and the one with a space stay.
  list.keywords = {"ads", "新闻", std::string(255, 'x'), std::string(300, 'y'), "", std::string("a\003b"), "z z"};
  ASSERT_TRUE(write_keyword_list(blocked(), list));
  // The list is written under this second name first, and a successful save must not leave it
  // behind.
  EXPECT_FALSE(fs::exists(blocked() + ".temp"));
  EXPECT_EQ(read_file(blocked()), list_file("10", {"ads", "新闻", std::string(255, 'x'), "z z"}));

  const KeywordList back = read_keyword_list(blocked());
  EXPECT_TRUE(back.flags_read);
  EXPECT_TRUE(back.on);
  EXPECT_FALSE(back.ignore_case);
  EXPECT_EQ(back.keywords, (std::vector<std::string>{"ads", "新闻", std::string(255, 'x'), "z z"}));

  list = {};
  // With everything else at its default the list is off, so the file is just the flags: 0 for on,
  // 1 for ignoring case.
  list.ignore_case = true;
  ASSERT_TRUE(write_keyword_list(allowed(), list));
  EXPECT_EQ(read_file(allowed()), "01");
}

TEST_F(FilterListsTest, ListInPlaceSurvivesAFailedSave) {
  const std::string before = list_file("11", {"keep"});
  write_file(blocked(), before);
  KeywordList list;
  list.keywords = {"new"};
  // The temporary file cannot be created: a folder stands in its place.
  fs::create_directory(blocked() + ".temp");
  EXPECT_FALSE(write_keyword_list(blocked(), list));
  // The old list must survive byte for byte, so the writer may not touch it before the temporary
  // file has been made.
  EXPECT_EQ(read_file(blocked()), before);
  fs::remove(blocked() + ".temp");

  // The list file's folder is gone: nothing to replace, nothing reported as saved.
  EXPECT_FALSE(write_keyword_list((dir / "missing" / "filter.kbv").string(), list));
}

TEST_F(FilterListsTest, ReaderStopsAtDamage) {
  // Two bytes are enough for flags_read, whatever their values: "1x" counts. Reading stops at the
  // first damaged keyword and keeps those before it, so the intact b after 256 bytes of q is lost.
  // Unlike scan_keywords, which compares only the first eight, the reader returns all ten, so
  // saving a list again does not cut it.
  struct Case {
    const char* name;
    std::string file;
    bool flags_read;
    std::vector<std::string> keywords;
  } cases[] = {
      {"empty", "", false, {}},
      {"one byte", "1", false, {}},
      {"flags only", "1x", true, {}},
      {"damaged tail", "11a\003b\003c", true, {"a", "b"}},
      {"too long a keyword", "11a\003" + std::string(256, 'q') + "\003b\003", true, {"a"}},
      {"more than eight",
       list_file("10", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}),
       true,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
  };
  for (const auto& c : cases) {
    write_file(blocked(), c.file);
    const KeywordList list = read_keyword_list(blocked());
    EXPECT_EQ(list.flags_read, c.flags_read) << c.name;
    EXPECT_EQ(list.keywords, c.keywords) << c.name;
  }
  fs::remove(blocked());
  EXPECT_FALSE(read_keyword_list(blocked()).flags_read);
}

TEST_F(FilterListsTest, RandomListFilesNeverBreakTheTests) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 gen(11);
  for (int round = 0; round < 40; ++round) {
    std::string bytes(gen() % 3000, '\0');
    // About one byte in eight is a separator, so the files hold many short keywords instead of one
    // unfinished run.
    for (char& c : bytes) c = static_cast<char>(gen() % 8 == 0 ? 3 : gen() & 0xFF);
    write_file(blocked(), bytes);
    write_file(allowed(), bytes);
    load_settings(ctx);
    // Random flag characters must not reach the record as they are: the four bytes from kBlockedOn
    // on have to end up as 0 or 1.
    for (int i = 0; i < 4; ++i) EXPECT_LE(ctx.settings_record.bytes[S::kBlockedOn + i], 1);
    // Only the answers' existence is checked: random keywords may or may not occur.
    (void)blocked_test(ctx, "http://a.test/index.html");
    (void)allowed_test(ctx, "http://a.test/index.html");
    const KeywordList list = read_keyword_list(blocked());
    for (const auto& k : list.keywords) EXPECT_LE(k.size(), kKeywordMax);
  }
}

}  // namespace
}  // namespace pagehaul
