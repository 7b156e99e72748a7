// The UTF-8 cutter and the write beside a file: the cut never splits a
// character, and a failed write leaves the old file and no temporary behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/file_bytes.h"
#include "base/utf8.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;

TEST(Utf8, CutsBeforeACharacterTheCutWouldSplit) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  };
  const std::string wang = "\xe7\xbd\x91";       // three bytes
  const std::string emoji = "\xf0\x9f\x98\x80";  // four bytes
  for (const Case& c :
       {Case{"abc", 5, "abc"}, Case{"abc", 2, "ab"}, Case{"a" + wang, 4, "a" + wang}, Case{"a" + wang, 3, "a"},
        Case{"a" + wang, 2, "a"}, Case{emoji + "b", 3, ""}, Case{emoji + "b", 4, emoji}, Case{"", 0, ""},
        // Four stray continuation bytes: the cut backs off over three at most.
        Case{"a\x80\x80\x80\x80\x80", 5, "a\x80"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cut_utf8(c.text, c.max), c.expected);
  }
  EXPECT_EQ(until_zero(std::string_view("ab\0cd", 5)), "ab");
  EXPECT_EQ(until_zero("abc"), "abc");
}

TEST(WriteBeside, ReplacesWholeOrLeavesTheOldFile) {
  test::TempDir dir;
  const std::string path = (dir / "list.kbv").string();
  const std::string temp = path + ".temp";
  test::write_file(path, "old");

  test::write_file(temp, "a stale temporary file from a killed run, longer than the new bytes");
  EXPECT_EQ(write_beside(path, temp, "new"), BesideWrite::kReplaced);
  EXPECT_EQ(test::read_file(path), "new");
  EXPECT_FALSE(fs::exists(temp));

  // A folder stands where the temporary file would be: nothing is touched.
  fs::create_directory(temp);
  EXPECT_EQ(write_beside(path, temp, "newer"), BesideWrite::kNotCreated);
  EXPECT_EQ(test::read_file(path), "new");
  EXPECT_TRUE(fs::is_directory(temp));
  fs::remove(temp);

  // The rename fails (a folder holds the final name): the temporary file goes.
  const std::string folder = (dir / "folder").string();
  fs::create_directory(folder);
  fs::create_directory(folder + "/inside");
  EXPECT_EQ(write_beside(folder, temp, "x"), BesideWrite::kFailed);
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(fs::is_directory(folder + "/inside"));
}

}  // namespace
}  // namespace pagehaul
