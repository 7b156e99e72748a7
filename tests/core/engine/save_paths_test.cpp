#include "engine/save_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;

TEST(SavePaths, UniqueFilePathNumbersBeforeTheExtension) {
  test::TempDir dir;
  const std::string page = (dir / "a.htm").string();
  EXPECT_EQ(unique_file_path(page), page);
  test::write_file(page, "1");
  EXPECT_EQ(unique_file_path(page), (dir / "a_1.htm").string());
  test::write_file(dir / "a_1.htm", "2");
  EXPECT_EQ(unique_file_path(page), (dir / "a_2.htm").string()) << "built from the path, not the last candidate";

  fs::create_directory(dir / "folder.d");
  const std::string plain = (dir / "folder.d" / "name").string();
  test::write_file(plain, "x");
  EXPECT_EQ(unique_file_path(plain), plain + "_1") << "a dot in a folder name is not an extension";
}

TEST(SavePaths, NamesNeverClimbOutOfTheSaveRoot) {
  const struct {
    const char* name;
    const char* safe;
  } cases[] = {
      {"site.test", "site.test"}, {".", "_."}, {"..", "_.."}, {"", "_"}, {"a/../b", "a_.._b"}, {"...", "_..."},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_component(c.name), c.safe) << c.name;

  EffectiveSettings settings;
  settings.save_root.set("/save");
  EXPECT_EQ(save_folder_path(settings, "..", "picture"), "/save/穗禾网站保存/_../picture");
  EXPECT_EQ(save_folder_path(settings, "", ""), "/save/穗禾网站保存");
  settings.save_by_kind = true;
  EXPECT_EQ(save_folder_path(settings, "", "css"), "/save/穗禾网站分类/css");
}

TEST(SavePaths, FolderMakerCreatesOneLevel) {
  test::TempDir dir;
  EffectiveSettings settings;
  settings.save_root.set(dir.str());
  make_save_folder(settings, "site", {});  // the mode folder does not exist yet
  EXPECT_FALSE(fs::exists(dir / "穗禾网站保存" / "site"));
  make_save_folder(settings, {}, {});
  make_save_folder(settings, "site", {});
  make_save_folder(settings, "site", "picture");
  EXPECT_TRUE(fs::is_directory(dir / "穗禾网站保存" / "site" / "picture"));
}

}  // namespace
}  // namespace pagehaul
