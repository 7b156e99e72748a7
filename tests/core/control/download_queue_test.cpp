/*
 * Checks the file that holds a crawl's pending addresses, where reading and appending go on side
 * by side. The tests build the bytes by hand, run the queue functions on them and compare the
 * returned address, the file and the counters in ctx.crawl. Those counters tie the calls together:
 * taking an entry moves read_offset and sets current_level from the last marker passed, while
 * appending a link opens the level below current_level and records it in written_level. Later
 * tests cover the question whether an address is already known, which keeps duplicates out, and
 * the calls that rewrite, empty or delete the file.
 */
#include "control/download_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "control/context.h"
#include "engine/address_naming.h"
#include "engine/url_resolve.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;

// A marker is the level in decimal digits closed by byte 7, so marker(1) takes 2 bytes and
// marker(12) takes 3. It sets the level of the entries behind it until the next marker.
std::string marker(int level) { return std::to_string(level) + '\007'; }
// Byte 3 ends an entry and nothing announces its start, so an empty address leaves a lone
// terminator.
std::string entry(const std::string& address) { return address + '\003'; }

// Googletest builds the fixture anew for each test, so file, offset and levels do not carry over
// between tests. Rows looped over inside one test do share them and have to reset what they
// change.
class DownloadQueue : public ::testing::Test {
 protected:
  // Declared before ctx, whose initialiser needs this path; members are destroyed in reverse
  // order, so the folder also outlives the context.
  test::TempDir tmp;
  Context ctx{test::sandbox_paths(tmp.path())};

  void write_queue(const std::string& bytes) { test::write_file(ctx.paths.queue_file, bytes); }
  std::string queue_bytes() const { return test::read_file(ctx.paths.queue_file); }
  // The queue file as a link to a device that refuses every write.
  bool make_unwritable_queue() {
    // With an error_code, a missing device or a link that cannot be made gives false instead of an
    // exception, and the caller chooses between skipping and failing. The link cannot be made
    // while the queue file's name is taken.
    std::error_code ec;
    if (!fs::exists("/dev/full", ec)) return false;
    fs::create_symlink("/dev/full", ctx.paths.queue_file, ec);
    return !ec;
  }
};

TEST_F(DownloadQueue, TakeNextWalksEntriesAndMarkers) {
  // What one call must give. With nullopt the offset and level still matter, because a marker can
  // be consumed with no entry behind it.
  struct Step {
    std::optional<std::string> address;
    int32_t offset_after;
    int32_t level_after;
  };
  struct Case {
    const char* name;
    std::string file;
    std::vector<Step> steps;
  };
  const std::string a = "http://h/a.htm";
  const std::string b = "http://h/bb.htm";
  const std::string long_entry = "http://h/" + std::string(1990, 'x');  // 1999 bytes
  const int32_t la = static_cast<int32_t>(a.size());
  const int32_t lb = static_cast<int32_t>(b.size());
  // Offsets are sums of element sizes. In "marker between levels", the 2-byte marker plus a and
  // its terminator end at 3 + la; a second marker plus b end at 6 + la + lb. The three damaged
  // entries take 1, 5 and 4 bytes and are skipped in the same call that returns a. An unterminated
  // tail leaves the offset in front of it, while a trailing marker is consumed and changes the
  // level. An element of 2000 bytes stops the reader: repeated calls stay at offset 2 and do not
  // reach the entry behind it.
  const Case cases[] = {
      {"two entries",
       marker(1) + entry(a) + entry(b),
       {{a, 3 + la, 1}, {b, 4 + la + lb, 1}, {std::nullopt, 4 + la + lb, 1}}},
      {"two-digit marker read whole", marker(12) + entry(a), {{a, 4 + la, 12}, {std::nullopt, 4 + la, 12}}},
      {"marker between levels",
       marker(1) + entry(a) + marker(2) + entry(b),
       {{a, 3 + la, 1}, {b, 6 + la + lb, 2}, {std::nullopt, 6 + la + lb, 2}}},
      {"unterminated last entry", marker(1) + entry(a) + b, {{a, 3 + la, 1}, {std::nullopt, 3 + la, 1}}},
      {"trailing marker", marker(1) + entry(a) + marker(2), {{a, 3 + la, 1}, {std::nullopt, 5 + la, 2}}},
      {"entries without a marker", entry(a), {{a, 1 + la, 0}}},
      {"damaged entries passed over",
       marker(1) + entry("") + entry("x\r\ny") + entry(std::string("p\0q", 3)) + entry(a),
       {{a, 2 + 1 + 5 + 4 + la + 1, 1}}},
      {"longest entry behind a marker",
       marker(12) + entry(long_entry) + entry(a),
       {{long_entry, 3 + 2000, 12}, {a, 3 + 2000 + la + 1, 12}}},
      {"element longer than an address",
       marker(1) + std::string(2000, 'x') + '\003' + entry(a),
       {{std::nullopt, 2, 1}, {std::nullopt, 2, 1}}},
      {"empty file", "", {{std::nullopt, 0, 0}}},
  };
  for (const auto& c : cases) {
    write_queue(c.file);
    // Without the reset a row would start reading where the previous one ended. The limit is set
    // after it so that the reset cannot undo it.
    ctx.crawl.reset();
    ctx.crawl.depth_limit = kUnlimitedDepth;
    for (const auto& step : c.steps) {
      EXPECT_EQ(queue_take_next(ctx), step.address) << c.name;
      EXPECT_EQ(ctx.crawl.read_offset, step.offset_after) << c.name;
      EXPECT_EQ(ctx.crawl.current_level, step.level_after) << c.name;
    }
    EXPECT_EQ(queue_bytes(), c.file) << c.name << ": reading changed the file";
  }
}

// A half-written entry must not come back cut short. The first call consumes the marker and stops
// at offset 2, in front of the partial address; once the terminator is there, the next call reads
// the address whole from that point.
TEST_F(DownloadQueue, TakeNextStartsAnEntryOnceItsTerminatorArrives) {
  write_queue(marker(1) + "http://h/a");
  EXPECT_EQ(queue_take_next(ctx), std::nullopt);
  EXPECT_EQ(ctx.crawl.read_offset, 2);
  write_queue(marker(1) + entry("http://h/a") + entry("http://h/b"));
  EXPECT_EQ(queue_take_next(ctx), "http://h/a");
  EXPECT_EQ(queue_take_next(ctx), "http://h/b");
}

TEST_F(DownloadQueue, TakeNextOffsetIgnoresNormalisation) {
  write_queue(marker(1) + entry("example.com") + entry("http://h/2"));
  auto first = queue_take_next(ctx);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(normalise_address(*first, "", ""));
  EXPECT_EQ(*first, "http://example.com/");
  EXPECT_EQ(queue_take_next(ctx), "http://h/2");
}

// A missing file and an offset outside the file both give nothing, and without a file the offset
// keeps its value.
TEST_F(DownloadQueue, TakeNextAnswersNothingWithoutAFile) {
  ctx.crawl.read_offset = 7;
  EXPECT_EQ(queue_take_next(ctx), std::nullopt);
  EXPECT_EQ(ctx.crawl.read_offset, 7);
  EXPECT_FALSE(queue_exists(ctx));  // nothing is created by reading

  write_queue(marker(1) + entry("http://h/a"));
  ctx.crawl.read_offset = 500;  // past the end, as after an outside truncation
  EXPECT_EQ(queue_take_next(ctx), std::nullopt);
  ctx.crawl.read_offset = -1;
  EXPECT_EQ(queue_take_next(ctx), std::nullopt);
}

// What ends the queue is written_level above the limit, not the level in the marker: in the row
// {3, 2} the marker says 2, which is within the limit, yet no entry is taken. The row {11, 9}
// needs a comparison as numbers, since as text "11" sorts before "9".
TEST_F(DownloadQueue, DepthLimitEndsTheQueueAtAMarker) {
  struct Case {
    int32_t written_level;
    int32_t depth_limit;
    bool entry_taken;
  };
  const Case cases[] = {
      {3, 2, false}, {2, 2, true}, {1, 0, false}, {12, kUnlimitedDepth, true}, {11, 9, false},
  };
  for (const auto& c : cases) {
    write_queue(marker(2) + entry("http://h/a"));
    ctx.crawl.reset();
    ctx.crawl.written_level = c.written_level;
    ctx.crawl.depth_limit = c.depth_limit;
    const auto next = queue_take_next(ctx);
    EXPECT_EQ(next.has_value(), c.entry_taken) << c.written_level << " / " << c.depth_limit;
    EXPECT_EQ(ctx.crawl.current_level, 2);
    // The marker is not consumed when the queue ends there: the offset stays in front of it,
    // although current_level has already become 2.
    if (!c.entry_taken) {
      EXPECT_EQ(ctx.crawl.read_offset, 0);
    }
  }
}

TEST_F(DownloadQueue, CrawlWritesOneMarkerPerLevel) {
  // Depth 2: the start page queues level 1; level-1 pages queue level 2.
  ctx.crawl.depth_limit = 2;
  ctx.crawl.queue_state = kLinksQueued;
  EXPECT_EQ(queue_append_link(ctx, "http://h/a1"), QueueAppend::kAppended);
  EXPECT_EQ(queue_append_link(ctx, "http://h/a2"), QueueAppend::kAppended);
  EXPECT_EQ(ctx.crawl.written_level, 1);

  EXPECT_EQ(queue_take_next(ctx), "http://h/a1");
  EXPECT_EQ(ctx.crawl.current_level, 1);
  // Level 2 opens while a2 of level 1 is still unread. Its marker goes to the end of the file,
  // behind a2, so a2 is still taken next; b2 then finds level 2 already opened and gets no second
  // marker.
  EXPECT_EQ(queue_append_link(ctx, "http://h/b1"), QueueAppend::kAppended);
  EXPECT_EQ(queue_take_next(ctx), "http://h/a2");
  EXPECT_EQ(queue_append_link(ctx, "http://h/b2"), QueueAppend::kAppended);
  EXPECT_EQ(ctx.crawl.written_level, 2);

  EXPECT_EQ(queue_bytes(), marker(1) + entry("http://h/a1") + entry("http://h/a2") + marker(2) + entry("http://h/b1") +
                               entry("http://h/b2"));
  EXPECT_EQ(queue_take_next(ctx), "http://h/b1");
  EXPECT_EQ(ctx.crawl.current_level, 2);
  EXPECT_EQ(queue_take_next(ctx), "http://h/b2");
  EXPECT_EQ(queue_take_next(ctx), std::nullopt);
}

TEST_F(DownloadQueue, AppendLinkWritesTwoDigitMarkers) {
  ctx.crawl.current_level = 10;
  ctx.crawl.written_level = 10;
  write_queue(marker(10) + entry("http://h/a"));
  EXPECT_EQ(queue_append_link(ctx, "http://h/b"), QueueAppend::kAppended);
  EXPECT_EQ(ctx.crawl.written_level, 11);
  EXPECT_EQ(queue_bytes(), marker(10) + entry("http://h/a") + marker(11) + entry("http://h/b"));

  ctx.crawl.depth_limit = kUnlimitedDepth;
  // Skips the 3-byte marker and the 11-byte entry, so reading starts at offset 14, exactly on the
  // new marker.
  ctx.crawl.read_offset = static_cast<int32_t>(marker(10).size() + entry("http://h/a").size());
  EXPECT_EQ(queue_take_next(ctx), "http://h/b");
  EXPECT_EQ(ctx.crawl.current_level, 11);
}

// Byte 3 would split an entry in two and byte 7 would pass for the end of a marker, while entries
// holding a zero byte or a line break are passed over on reading. The check has to come before the
// file is opened, because a refusal must not create it.
TEST_F(DownloadQueue, UnsafeAddressesAreNeverWritten) {
  const std::string unsafe[] = {
      "http://h/a\003b",
      "http://h/a\007b",
      std::string("http://h/a\0b", 12),
      "http://h/a\rb",
      "http://h/a\nb",
      "",                                    // an empty entry would be an empty page address
      "http://h/" + std::string(1991, 'x'),  // 2000 bytes: no longer read back in one piece
  };
  for (const auto& address : unsafe) {
    EXPECT_FALSE(is_storable_address(address));
    EXPECT_EQ(queue_append_link(ctx, address), QueueAppend::kRefused);
    EXPECT_EQ(ctx.crawl.written_level, 0) << "a refused link must not open a level";
    EXPECT_FALSE(queue_exists(ctx));
    EXPECT_FALSE(queue_append_entry(ctx, address));
    EXPECT_FALSE(queue_exists(ctx));
  }
  // 9 + 1990 = 1999 bytes is the longest address accepted, the same bound the reader has. Tabs and
  // raw UTF-8 bytes are allowed.
  EXPECT_TRUE(is_storable_address("http://h/" + std::string(1990, 'x')));
  EXPECT_TRUE(is_storable_address("http://h/\xe7\xbd\x91\t?a=1"));

  // Refused addresses are left out one by one and the call still succeeds: two of the five remain.
  ASSERT_TRUE(queue_write_list(ctx, {"http://h/a", "b\nc", "", "http://h/d\003", "http://h/e"}));
  EXPECT_EQ(queue_bytes(), marker(1) + entry("http://h/a") + entry("http://h/e"));
}

// If written_level rose although nothing was written, a later append would take level 1 as opened
// and leave out its marker.
TEST_F(DownloadQueue, AppendLinkOpenFailureChangesNothing) {
  ctx.paths.queue_file = (tmp.path() / "missing" / "urllist.txt").string();
  EXPECT_EQ(queue_append_link(ctx, "http://h/a"), QueueAppend::kOpenFailed);
  EXPECT_EQ(ctx.crawl.written_level, 0);
}

TEST_F(DownloadQueue, FailedWriteDeletesTheQueue) {
  if (!make_unwritable_queue()) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(queue_append_link(ctx, "http://h/a"), QueueAppend::kWriteFailed);
  // symlink_status looks at the link itself; a plain status would follow it to the device.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(ctx.paths.queue_file)));
  EXPECT_TRUE(fs::exists("/dev/full"));  // the link went, never its target

  // Making the link again also shows that the failed append freed the name.
  ASSERT_TRUE(make_unwritable_queue());
  EXPECT_FALSE(queue_write_list(ctx, {"http://h/a"}));
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(ctx.paths.queue_file)));
}

TEST_F(DownloadQueue, ContainsComparesWholeEntries) {
  struct Case {
    std::string address;
    bool contained;
  };
  const std::string long_entry = "http://h/" + std::string(1990, 'x');
  ctx.crawl.start_address.set("http://h/start");
  write_queue(marker(1) + entry("http://h/a") + entry("http://h/b") + marker(12) + entry(long_entry));
  // The empty address and the start address count as contained although neither is in the file, so
  // a caller that queues only unknown addresses adds neither.
  const Case cases[] = {
      {"http://h/a", true},  // the first entry behind a marker
      {"http://h/b", true}, {long_entry, true}, {"http://h/c", false},    {"HTTP://H/A", false},  // exact bytes
      {"http://h/", false},                                                                       // no prefix match
      {"1", false},  // markers are not entries
      {"12", false},        {"", true},         {"http://h/start", true},
  };
  for (const auto& c : cases) EXPECT_EQ(queue_contains(ctx, c.address), c.contained) << c.address;

  // A torn tail would merge with anything appended behind it.
  write_queue(marker(1) + entry("http://h/a") + "http://h/b");
  // This address is nowhere in the file; the answer is true so that nothing gets queued behind the
  // torn tail.
  EXPECT_TRUE(queue_contains(ctx, "http://h/c"));

  queue_delete(ctx);
  EXPECT_FALSE(queue_contains(ctx, "http://h/a"));
  EXPECT_TRUE(queue_contains(ctx, "http://h/start"));
  EXPECT_TRUE(queue_contains(ctx, ""));
}

// The 400 entries come to about 125 kB, and the first, a middle and the last one must all be
// found. The address ending in 400 is one past the last and has the entry ending in 40 as its
// prefix, so only a whole comparison rejects it.
TEST_F(DownloadQueue, ContainsWalksPastOneReadWindow) {
  std::vector<std::string> addresses;
  for (int i = 0; i < 400; ++i) addresses.push_back("http://h/" + std::string(300, 'p') + std::to_string(i));
  ASSERT_TRUE(queue_write_list(ctx, addresses));
  EXPECT_TRUE(queue_contains(ctx, addresses.front()));
  EXPECT_TRUE(queue_contains(ctx, addresses[217]));
  EXPECT_TRUE(queue_contains(ctx, addresses.back()));
  EXPECT_FALSE(queue_contains(ctx, "http://h/" + std::string(300, 'p') + "400"));
}

// The new-address test answers from memory: a crawl that queues 5,000 links,
// a hundred pages' worth, reads the file once (when it first meets it), however
// often it asks; a file changed behind its back is read again, never trusted stale.
TEST_F(DownloadQueue, ANewAddressIsToldWithoutReadingTheQueueAgain) {
  ctx.crawl.depth_limit = kUnlimitedDepth;
  ctx.crawl.start_address.set("http://h/start");
  CrawlQueueFile queue(ctx);
  const auto link = [](int i) { return "http://h/page" + std::to_string(i) + ".html"; };
  // The pages hand over 5,000 new links, 4,950 repeats and the start page 100 times; only the new
  // ones may reach the file.
  for (int page = 0; page < 100; ++page) {
    std::vector<std::string> links;
    // Each page names 50 new links, the 50 of the page before, and the start page.
    for (int i = 0; i < 50; ++i) links.push_back(link(page * 50 + i));
    for (int i = 0; i < 50 && page > 0; ++i) links.push_back(link((page - 1) * 50 + i));
    links.push_back("http://h/start");
    queue.queue_links(links);
  }
  EXPECT_EQ(ctx.crawl.queue_index.reads(), 0u) << "the crawl's own file was never read back";
  for (int i : {0, 2500, 4999}) EXPECT_TRUE(queue_contains(ctx, link(i))) << i;
  EXPECT_FALSE(queue_contains(ctx, link(5000)));
  EXPECT_EQ(ctx.crawl.queue_index.reads(), 0u);
  const std::string bytes = queue_bytes();
  std::size_t entries = 0;
  // Counting byte 3 counts entries, since no stored address can contain it.
  for (char c : bytes) entries += c == '\003';
  EXPECT_EQ(entries, 5000u) << "each address written once";

  // The bytes change without the queue functions knowing. The address was unknown a moment ago, so
  // finding it now takes one real read.
  write_queue(bytes + entry(link(5000)));  // another writer
  EXPECT_TRUE(queue_contains(ctx, link(5000)));
  EXPECT_EQ(ctx.crawl.queue_index.reads(), 1u);
}

// The queue compares bytes. A start page typed one way and links written any
// other way are one address each once normalised and resolved: nothing is
// queued twice, and the start page is not queued at all.
TEST_F(DownloadQueue, EverySpellingOfAnAddressIsQueuedOnce) {
  ctx.crawl.depth_limit = kUnlimitedDepth;
  std::string typed = "H:80/%e4%b8%ad/index.html";
  // The start address has to be stored in its normalised form, because links are compared with it
  // byte by byte.
  ASSERT_TRUE(normalise_address(typed, "", ""));
  ctx.crawl.start_address.set(typed);
  const std::string page = typed;
  std::vector<std::string> links;
  // The first three references resolve to the page itself and are held back as the start address.
  // The other four differ only in escaping, letter case or being absolute, and give the one entry
  // expected below.
  for (const char* reference : {"index.html", "../%E4%B8%AD/./index.html", "/\xe4\xb8\xad/index.html", "%e6%96%87.html",
                                "\xe6\x96\x87.html", "%E6%96%87.html", "HTTP://h/%e4%b8%ad/%E6%96%87.html"}) {
    const std::optional<std::string> link = resolve_url(page, reference);
    ASSERT_TRUE(link.has_value()) << reference;
    links.push_back(*link);
  }
  CrawlQueueFile(ctx).queue_links(links);
  EXPECT_EQ(queue_bytes(), marker(1) + entry("http://h/%E4%B8%AD/%E6%96%87.html"));
}

TEST_F(DownloadQueue, ListAndDropKeepTheFileFormat) {
  ASSERT_TRUE(queue_append_entry(ctx, "http://h/dropped"));  // a missing file starts with level 1
  EXPECT_EQ(queue_bytes(), marker(1) + entry("http://h/dropped"));
  // The address goes in as given, without normalising, and the existing file gets no second
  // marker.
  ASSERT_TRUE(queue_append_entry(ctx, "example.com"));
  EXPECT_EQ(queue_bytes(), marker(1) + entry("http://h/dropped") + entry("example.com"));

  ASSERT_TRUE(queue_write_list(ctx, {"http://h/x", "http://h/y"}));  // rewritten, not appended
  EXPECT_EQ(queue_bytes(), marker(1) + entry("http://h/x") + entry("http://h/y"));

  ASSERT_TRUE(queue_truncate(ctx));
  EXPECT_TRUE(queue_exists(ctx));
  EXPECT_EQ(queue_bytes(), "");
  ASSERT_TRUE(queue_append_entry(ctx, "http://h/z"));  // an existing empty file gets no marker
  EXPECT_EQ(queue_bytes(), entry("http://h/z"));

  queue_delete(ctx);
  EXPECT_FALSE(queue_exists(ctx));
  queue_delete(ctx);  // deleting twice is harmless
}

}  // namespace
}  // namespace pagehaul
