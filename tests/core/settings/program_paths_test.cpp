#include "settings/program_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/save_paths.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SiteFolderName, KeepsLettersDigitsDotsAndTurnsSlashes) {
  const std::string long_text(300, 'a');
  const std::string slash_at_128 = std::string(127, 'b') + "/cc";
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"site.test/news/index.html", "site.test-news-index.html"},
      {"site.test/", "site.test"},
      {"bbs.site.test/forum?id=5", "bbs.site.test-forumid5"},
      {"", "unknown"},
      {"中文网址", "unknown"},
      {"/", "unknown"},
      {"-_~:@", "unknown"},
      {long_text, std::string(128, 'a')},
      {slash_at_128, std::string(127, 'b') + "-"},
      {std::string(127, 'b') + "/", std::string(127, 'b')},  // the last "/" of the whole text goes
      // Names that would point at the mode folder or above it.
      {".", "unknown"},
      {"./", "unknown"},
      {"..", "unknown"},
      {"../", "unknown"},
      {"..?", "unknown"},
      {"...", "..."},
      {"./x", ".-x"},
      {"../..", "..-.."},
  };
  for (const auto& c : cases) EXPECT_EQ(make_site_folder_name(c.text), c.expected) << c.text;
}

TEST(ProgramPaths, FoldersAndFileNames) {
  EXPECT_EQ(program_folder_of("/usr/lib/pagehaul/pagehaul"), "/usr/lib/pagehaul");
  EXPECT_EQ(program_folder_of("/pagehaul"), "/");
  EXPECT_EQ(program_folder_of("pagehaul"), ".");
  EXPECT_EQ(program_folder_of(""), ".");

  EXPECT_EQ(choose_data_folder("/x/data", "/home/u", "/tmp"), "/x/data/pagehaul");
  EXPECT_EQ(choose_data_folder("relative/data", "/home/u", "/tmp"), "/home/u/.local/share/pagehaul");
  EXPECT_EQ(choose_data_folder("", "/home/u", "/tmp"), "/home/u/.local/share/pagehaul");
  EXPECT_EQ(choose_data_folder(nullptr, "/home/u", "/tmp"), "/home/u/.local/share/pagehaul");
  EXPECT_EQ(choose_data_folder(nullptr, nullptr, "/tmp"), "/tmp");
  EXPECT_EQ(choose_data_folder(nullptr, "", "/var/tmp"), "/var/tmp");

  const ProgramPaths p = make_program_paths("/prog", "/data");
  EXPECT_EQ(p.help_file, "/prog/教程.chm");
  EXPECT_EQ(p.queue_file, "/data/urllist.txt");
  EXPECT_EQ(p.window_state_file, "/data/config.ini");
  EXPECT_EQ(p.settings_file, "/data/setting.kbv");
  EXPECT_EQ(p.history_file, "/data/history.ini");
  EXPECT_EQ(p.history_temp_file, "/data/history_temp.kbv");
  EXPECT_EQ(p.blocked_list_file, "/data/filter.kbv");
  EXPECT_EQ(p.allowed_list_file, "/data/allow.kbv");
}

TEST(ProgramPaths, InitFindsExecutableAndCreatesDataFolder) {
  TempDir dir;
  const std::string xdg = (dir / "x" / "y" / "share").string();
  ScopedEnv env("XDG_DATA_HOME", xdg.c_str());
  const ProgramPaths p = init_program_paths();
  EXPECT_EQ(p.program_folder, fs::read_symlink("/proc/self/exe").parent_path().string());
  EXPECT_EQ(p.data_folder, xdg + "/pagehaul");
  EXPECT_TRUE(fs::is_directory(p.data_folder));
  EXPECT_EQ(p.settings_file, xdg + "/pagehaul/setting.kbv");
}

TEST(ProgramPaths, InitUsesHomeThenTemporaryFolder) {
  TempDir dir;
  ScopedEnv no_xdg("XDG_DATA_HOME", nullptr);
  const std::string home = (dir / "home").string();
  {
    ScopedEnv env("HOME", home.c_str());
    EXPECT_EQ(init_program_paths().data_folder, home + "/.local/share/pagehaul");
    EXPECT_TRUE(fs::is_directory(home + "/.local/share/pagehaul"));
  }
  // A data folder that cannot be made (a file stands in its way), or no home at
  // all: a fresh folder of this user's own stands in, never the shared
  // temporary folder itself, where anyone could plant the queue or settings.
  write_file(dir / "blocker", "x");
  const std::string blocked = (dir / "blocker" / "share").string();
  for (const char* home_value : {home.c_str(), static_cast<const char*>(nullptr)}) {
    ScopedEnv env("XDG_DATA_HOME", home_value ? blocked.c_str() : nullptr);
    ScopedEnv no_home("HOME", home_value);
    if (!home_value && ::getpwuid(::getuid())) continue;  // the password file still names a home
    const ProgramPaths p = init_program_paths();
    EXPECT_TRUE(p.data_folder_private);
    EXPECT_NE(p.data_folder, fs::temp_directory_path().string());
    EXPECT_EQ(fs::path(p.data_folder).parent_path(), fs::temp_directory_path());
    ASSERT_TRUE(fs::is_directory(p.data_folder));
    EXPECT_EQ(fs::status(p.data_folder).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove_all(p.data_folder);
  }
}

TEST(ProgramPaths, DefaultSaveRootIsTheDownloadFolderNeverTheProgramFolder) {
  TempDir dir;
  const std::string home = (dir / "home").string();
  fs::create_directories(dir / "home" / ".config");
  ScopedEnv env_home("HOME", home.c_str());
  ScopedEnv env_config("XDG_CONFIG_HOME", nullptr);
  // The program folder is writable here, as it is for root or an unpacked
  // copy: the downloads still go where the user looks for them.
  const std::string writable_program_folder = (dir / "bin").string();
  fs::create_directories(writable_program_folder);
  ASSERT_EQ(::access(writable_program_folder.c_str(), W_OK), 0);
  write_file(dir / "home" / ".config" / "user-dirs.dirs",
             "# c\nXDG_DESKTOP_DIR=\"$HOME/D\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
  for (const std::string& program_folder : {writable_program_folder, (dir / "no-such-program-folder").string()}) {
    EXPECT_EQ(default_save_root(program_folder), home + "/下载") << program_folder;
    EXPECT_TRUE(fs::is_directory(home + "/下载"));
  }

  fs::remove(dir / "home" / ".config" / "user-dirs.dirs");
  EXPECT_EQ(default_save_root(writable_program_folder), home + "/Downloads");
  EXPECT_TRUE(fs::is_directory(home + "/Downloads"));
}

TEST(ProgramPaths, AnEarlierDataFolderMovesOnce) {
  EXPECT_EQ(legacy_data_folder("/home/u/.local/share/pagehaul"), "/home/u/.local/share/suihe");
  EXPECT_EQ(legacy_data_folder("/tmp/pagehaul-x1"), "");

  TempDir dir;
  const std::string xdg = (dir / "share").string();
  ScopedEnv env("XDG_DATA_HOME", xdg.c_str());
  fs::create_directories(dir / "share" / "suihe");
  write_file(dir / "share" / "suihe" / "setting.kbv", "settings");
  write_file(dir / "share" / "suihe" / "history.ini", "history");
  write_file(dir / "share" / "suihe" / "urllist.txt", "queue");

  const ProgramPaths p = init_program_paths();
  EXPECT_EQ(p.data_folder, xdg + "/pagehaul");
  EXPECT_EQ(read_file(p.settings_file), "settings");
  EXPECT_EQ(read_file(p.history_file), "history");
  EXPECT_EQ(read_file(p.queue_file), "queue");
  EXPECT_FALSE(fs::exists(dir / "share" / "suihe"));

  // Once moved, an old folder that shows up again (an older copy of the
  // program run since) is left alone: the new folder's data stays.
  fs::create_directories(dir / "share" / "suihe");
  write_file(dir / "share" / "suihe" / "setting.kbv", "older");
  EXPECT_EQ(read_file(init_program_paths().settings_file), "settings");
  EXPECT_EQ(read_file(dir / "share" / "suihe" / "setting.kbv"), "older");

  // A link in the old place is not followed: nothing moves, nothing is lost.
  TempDir other;
  fs::create_directories(other / "elsewhere");
  write_file(other / "elsewhere" / "setting.kbv", "linked");
  fs::create_directories(other / "share");
  fs::create_directory_symlink(other / "elsewhere", other / "share" / "suihe");
  EXPECT_FALSE(migrate_data_folder((other / "share" / "suihe").string(), (other / "share" / "pagehaul").string()));
  EXPECT_FALSE(fs::exists(other / "share" / "pagehaul"));
  EXPECT_EQ(read_file(other / "elsewhere" / "setting.kbv"), "linked");
}

TEST(RemoveFolderTree, RemovesEverythingButNeverFollowsLinks) {
  TempDir dir;
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "a" / "b");
  write_file(tree / "top.txt", "1");
  write_file(tree / "a" / "b" / "deep.txt", "2");
  write_file(tree / "a" / "ro.txt", "3");
  fs::permissions(tree / "a" / "ro.txt", fs::perms::owner_read);
  fs::create_directories(tree / "locked");
  write_file(tree / "locked" / "inside.txt", "4");
  fs::permissions(tree / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directories(tree / "closed");
  fs::permissions(tree / "closed", fs::perms::none);

  // Links that point out of the tree: only the links go.
  fs::create_directories(dir / "outside");
  write_file(dir / "outside" / "keep.txt", "keep");
  fs::create_directory_symlink(dir / "outside", tree / "link_dir");
  fs::create_symlink(dir / "outside" / "keep.txt", tree / "a" / "link_file");
  fs::create_symlink(dir / "nowhere", tree / "dangling");

  remove_folder_tree(tree.string());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(read_file(dir / "outside" / "keep.txt"), "keep");
}

TEST(RemoveFolderTree, LinkAtTheTopIsRemovedAsALink) {
  TempDir dir;
  fs::create_directories(dir / "target" / "sub");
  write_file(dir / "target" / "sub" / "f.txt", "x");
  fs::create_directory_symlink(dir / "target", dir / "link");
  remove_folder_tree((dir / "link").string() + "/");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
  EXPECT_EQ(read_file(dir / "target" / "sub" / "f.txt"), "x");
}

TEST(RemoveFolderTree, RefusesPathsThatNameAParent) {
  TempDir dir;
  fs::create_directories(dir / "a" / "b");
  write_file(dir / "a" / "keep.txt", "k");
  for (const std::string& path : {(dir / "a" / "b" / "..").string(), (dir / "a" / "b" / "..").string() + "/",
                                  (dir / "a" / ".").string(), std::string(), std::string("/"), std::string("//")}) {
    remove_folder_tree(path);
    EXPECT_EQ(read_file(dir / "a" / "keep.txt"), "k") << path;
  }
  // A plain file is no folder tree.
  remove_folder_tree((dir / "a" / "keep.txt").string());
  EXPECT_EQ(read_file(dir / "a" / "keep.txt"), "k");
}

}  // namespace
}  // namespace pagehaul
