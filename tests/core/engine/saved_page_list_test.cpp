// The session's list of saved pages gives back every page, in order and byte
// for byte, whether it went to its unnamed file (many pages, blocks written as
// they fill) or stayed in memory (no folder, or a folder that takes no file);
// handed over, it is empty and takes pages again.
#include "engine/saved_page_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pagehaul {
namespace {

SavedPage page_of(int i) {
  // Odd bytes too: a record is its lengths and bytes, nothing is escaped.
  const std::string n = std::to_string(i);
  return {"http://h/p" + n + ".html", i % 7 == 0 ? "http://h/moved/" + n : "http://h/p" + n + ".html",
          "/save/\t\n\x01" + std::string(static_cast<std::size_t>(i % 300), 'x') + n};
}

TEST(SavedPageList, GivesBackEveryPageInOrderFromItsFileOrFromMemory) {
  test::TempDir dir;
  for (const std::string& folder : {dir.str(), std::string(), (dir / "no-such-folder").string()}) {
    SCOPED_TRACE(folder);
    SavedPageList list;
    list.set_folder(folder);
    for (int round = 0; round < 2; ++round) {
      const int count = round == 0 ? 3000 : 2000;
      for (int i = 0; i < count; ++i) list.push_back(page_of(i));
      EXPECT_EQ(list.size(), static_cast<uint64_t>(count));
      // Handed over (as the session's end does), with its file; the list takes
      // pages again into a file of its own.
      SavedPageList taken = list.take();
      EXPECT_TRUE(list.empty());
      for (int pass = 0; pass < 2; ++pass) {  // read twice: the relinking does
        int i = 0;
        EXPECT_TRUE(taken.for_each([&](const SavedPage& page) {
          const SavedPage want = page_of(i++);
          EXPECT_EQ(page.address, want.address);
          EXPECT_EQ(page.final_address, want.final_address);
          EXPECT_EQ(page.path, want.path);
        }));
        EXPECT_EQ(i, count);
      }
      taken.clear();
      EXPECT_TRUE(taken.empty());
      EXPECT_TRUE(taken.for_each([](const SavedPage&) { ADD_FAILURE() << "a page after clear"; }));
    }
  }
  // Nothing named is left in the folder: the file had no name.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace pagehaul
