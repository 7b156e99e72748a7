// Saved files: text mode's line ends, and failures that only show when the
// buffered bytes go out (a full disk), which must not pass for a saved file.
#include "base/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

#include "base/save_tree.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

TEST(OutputFile, TextModeStoresLineFeedsAsCrLf) {
  test::TempDir dir;
  const std::string path = (dir / "t.txt").string();
  OutputFile out(path, OutputFile::Mode::kText);
  ASSERT_TRUE(out.is_open());
  EXPECT_EQ(out.write("a\nb\n", 4), 4u);
  EXPECT_TRUE(out.close());
  EXPECT_EQ(test::read_file(path), "a\r\nb\r\n");
}

TEST(OutputFile, AFullDiskFailsTheCloseOfBufferedBytes) {
  // /dev/full takes the open and answers every write with "no space left".
  OutputFile out("/dev/full", OutputFile::Mode::kBinary);
  ASSERT_TRUE(out.is_open());
  EXPECT_EQ(out.write("abc", 3), 3u) << "still in the buffer";
  EXPECT_FALSE(out.close());
  EXPECT_TRUE(out.close()) << "a closed file has nothing left to fail";
}

TEST(OutputFile, AFullDiskFailsALargeWriteAtOnce) {
  OutputFile out("/dev/full", OutputFile::Mode::kBinary);
  const std::string block(1 << 20, 'x');
  EXPECT_LT(out.write(block.data(), block.size()), block.size());
  EXPECT_FALSE(out.close());
}

std::set<std::string> entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// A new file has no name until it is whole, and what happens to the name
// meanwhile decides where its bytes go; nothing is ever left beside the name.
TEST(OutputFile, ANewFileTakesItsNameOnlyWhenWhole) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void(const fs::path& name)> before;     // before the file is opened
    std::function<void(const fs::path& name)> meanwhile;  // while it is written
    bool discard;
    bool closes;
    std::string left;  // what the name holds afterwards ("" nothing)
  } cases[] = {
      {"new", nullptr, nullptr, false, true, "new bytes"},
      {"given up", nullptr, nullptr, true, true, ""},
      {"an old file", [](const fs::path& n) { test::write_file(n, "old"); }, nullptr, false, true, "new bytes"},
      {"taken meanwhile", nullptr, [](const fs::path& n) { test::write_file(n, "other"); }, false, true, "new bytes"},
      {"given up, taken meanwhile", nullptr, [](const fs::path& n) { test::write_file(n, "other"); }, true, true,
       "other"},
      {"a link meanwhile", nullptr, [](const fs::path& n) { fs::create_symlink(n.parent_path() / "elsewhere", n); },
       false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path name = dir / "f.html";
    if (c.before) c.before(name);
    const std::set<std::string> at_start = entries(dir.path());
    OutputFile out(name.string(), OutputFile::Mode::kBinary);
    ASSERT_TRUE(out.is_open());
    ASSERT_TRUE(out.write(std::string("new bytes")));
    ASSERT_TRUE(out.flush());
    if (!c.before) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(name))) << "named before it is whole";
    }
    if (c.meanwhile) c.meanwhile(name);
    std::set<std::string> expected = at_start;
    if (c.meanwhile) expected.insert("f.html");
    if (c.discard) {
      out.discard();
    } else {
      EXPECT_EQ(out.close(), c.closes);
      if (c.closes) expected.insert("f.html");
    }
    if (!c.closes) {
      EXPECT_EQ(out.error(), ELOOP);
    }
    EXPECT_EQ(entries(dir.path()), expected) << "nothing beside the name";
    if (!c.left.empty()) {
      EXPECT_EQ(test::read_file(name), c.left);
    }
    EXPECT_FALSE(fs::exists(dir / "elsewhere")) << "never written through a link";
  }
}

// A save folder found once is kept open; the user may clear the save folder
// mid-session, and the next file then goes into the folder made anew.
TEST(OutputFile, AFolderRemovedAfterItsFirstFileIsFoundAnew) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  const fs::path site = dir / kBySiteFolder / "site";
  fs::create_directories(site);
  OutputFile first((site / "a.html").string(), OutputFile::Mode::kBinary);
  ASSERT_TRUE(first.write(std::string("a")));
  ASSERT_TRUE(first.close());
  fs::remove_all(dir / kBySiteFolder);
  fs::create_directories(site);
  OutputFile second((site / "b.html").string(), OutputFile::Mode::kBinary);
  ASSERT_TRUE(second.write(std::string("b")));
  ASSERT_TRUE(second.close());
  EXPECT_EQ(test::read_file(site / "b.html"), "b");
  forget_open_folders();
}

}  // namespace
}  // namespace pagehaul
