// The session's end reads each of its saved pages from disk once, however many
// there are and however many of them link to each other: the addresses are
// mapped to files from the list alone, and a page is read only to be mended;
// helper threads relink the same pages the same way.
#include "engine/saved_page_links.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace pagehaul {
namespace {

constexpr int kPages = 1000;

// Odd pages lie a folder deeper than even ones; every tenth page was asked for
// by an older address and redirected.
std::string page_folder(int i) { return i % 2 ? "site/deep/" : "site/"; }
std::string page_name(int i) { return "p" + std::to_string(i) + ".html"; }
std::string old_address(int i) { return "http://h/old" + std::to_string(i); }

// Links to the next page by its address after the redirect, to a redirected
// page by the address asked for (fragment kept), and to a page of no session.
std::string body(const std::string& next, const std::string& moved, const std::string& elsewhere) {
  return "<p><a href=\"" + next + "\">next</a> <a href=\"" + moved + "\">moved</a> <a href=\"" + elsewhere +
         "\">out</a></p>\n";
}

// Alone, and with helper threads taking pages from the one that reads the list.
class SavedPageLinks : public ::testing::TestWithParam<bool> {};

TEST_P(SavedPageLinks, AThousandPagesAreEachReadOnceAndPointAtEachOthersFiles) {
  ThreadRegistry threads;
  test::TempDir dir;
  std::filesystem::create_directories(dir / "data");
  std::filesystem::create_directories(dir / "site/deep");
  EngineState state;
  state.saved_pages.set_folder((dir / "data").string());  // the list goes to its unnamed file
  for (int i = 0; i < kPages; ++i) {
    const std::string final_address = "http://h/" + page_name(i);
    const int moved = (i / 10) * 10;
    test::write_file(dir / (page_folder(i) + page_name(i)),
                     body("/" + page_name((i + 1) % kPages), old_address(moved) + "#top", "http://elsewhere/x"));
    state.saved_pages.push_back({i % 10 == 0 ? old_address(i) : final_address, final_address,
                                 (dir / (page_folder(i) + page_name(i))).string()});
  }

  const RelinkCount count = relink_saved_pages(state, GetParam() ? &threads : nullptr);
  EXPECT_EQ(count.pages_read, static_cast<uint64_t>(kPages));
  EXPECT_EQ(count.pages_rewritten, static_cast<uint64_t>(kPages));
  EXPECT_TRUE(state.saved_pages.empty());

  // Relative to the page's own folder: deep pages climb one level.
  auto local = [](int from, int to) {
    const bool from_deep = from % 2, to_deep = to % 2;
    if (from_deep == to_deep) return page_name(to);
    return (from_deep ? "../" : "deep/") + page_name(to);
  };
  for (int i = 0; i < kPages; ++i) {
    const int next = (i + 1) % kPages, moved = (i / 10) * 10;
    ASSERT_EQ(test::read_file(dir / (page_folder(i) + page_name(i))),
              body(local(i, next), local(i, moved) + "#top", "http://elsewhere/x"))
        << "page " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, SavedPageLinks, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithHelpers" : "Alone"; });

}  // namespace
}  // namespace pagehaul
