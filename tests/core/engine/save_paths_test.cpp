/*
 * Checks that names taken from a site become single harmless path components, and that save
 * folders are built from them under the save root. Paths are first compared as text, then folders
 * are made in a temporary directory.
 */
#include "engine/save_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;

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
  // An empty site or kind adds no component here, although safe_component alone turns "" into "_".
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
  // Parents come first: mode folder, then site, then kind, one call each.
  make_save_folder(settings, {}, {});
  make_save_folder(settings, "site", {});
  make_save_folder(settings, "site", "picture");
  EXPECT_TRUE(fs::is_directory(dir / "穗禾网站保存" / "site" / "picture"));
}

}  // namespace
}  // namespace pagehaul
