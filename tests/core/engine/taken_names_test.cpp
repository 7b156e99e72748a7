#include "engine/taken_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;

TEST(TakenNames, NumbersBeforeTheExtensionAroundWhatTheFolderHolds) {
  test::TempDir dir;
  TakenNames names;
  const std::string page = (dir / "a.htm").string();
  test::write_file(dir / "a_1.htm", "left by an earlier session");
  fs::create_directory(dir / "sub");
  EXPECT_EQ(names.claim(page), page);
  EXPECT_EQ(names.claim(page), (dir / "a_2.htm").string()) << "a_1.htm is on disk";
  EXPECT_EQ(names.claim((dir / "a_2.htm").string()), (dir / "a_2_1.htm").string()) << "a name given out is taken";
  EXPECT_EQ(names.claim(page), (dir / "a_3.htm").string());

  fs::create_directory(dir / "folder.d");
  const std::string plain = (dir / "folder.d" / "name").string();
  test::write_file(plain, "x");
  EXPECT_EQ(names.claim(plain), plain + "_1") << "a dot in a folder name is not an extension";
  EXPECT_EQ(names.claim((dir / "sub").string()), (dir / "sub_1").string()) << "a folder's name is taken too";

  test::write_file(page, "saved");
  names.clear();
  EXPECT_EQ(names.claim(page), (dir / "a_2.htm").string()) << "a new session lists the folder again";
}

// 2,000 pages that all want index.html in one folder: each name is a look-up.
// No file is written, so a search that probed the disk would answer index.html
// every time; the folder is listed once.
TEST(TakenNames, ManyPagesOfOneNameAreNamedWithoutTheDisk) {
  test::TempDir dir;
  TakenNames names;
  const std::string wanted = (dir / "index.html").string();
  EXPECT_EQ(names.claim(wanted), wanted);
  for (int i = 1; i < 2000; ++i)
    ASSERT_EQ(names.claim(wanted), (dir / ("index_" + std::to_string(i) + ".html")).string());
  EXPECT_EQ(names.listings(), 1u);
}

}  // namespace
}  // namespace pagehaul
