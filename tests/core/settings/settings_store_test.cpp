/*
 * Checks how the settings record and the window state travel between memory, their files and the
 * program. Settings go from save_settings into a masked file, back through load_settings, which
 * also takes four flags from the list files, and on through apply_settings to the engine. The
 * window state is gathered from the port and the context by save_window_state and handed back by
 * load_window_state, which corrects single values. The fixture gives each test its own temporary
 * folder, but the cases inside one test share files and context.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "control/context.h"
#include "support/headless_window_port.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using S = SettingsRecord;
using W = WindowStateRecord;

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
  return bytes;
}

// Builds the expected file by hand, so that save_settings is not checked against itself. XOR
// undoes itself, so the same step turns file bytes back into record bytes.
std::string masked(const SettingsRecord& record) {
  std::string bytes(kSettingsRecordSize, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(record.bytes[i] ^ kSettingsMask);
  return bytes;
}

// Copies raw bytes with no length check and no closing zero: the text must fit its field, and a
// shorter text keeps the tail of a longer one already there.
void set_text(SettingsRecord& r, S::Offset at, const std::string& text) {
  std::copy(text.begin(), text.end(), r.bytes.begin() + at);
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  SettingsStoreTest() : ctx(test::sandbox_paths(dir.path())) {}
  fs::path data(const char* name) const { return fs::path(ctx.paths.data_folder) / name; }

  // dir stands before ctx because members are built in that order and ctx takes its paths from
  // dir; swapped, the constructor would read a folder object not yet made.
  test::TempDir dir;
  Context ctx;
};

TEST_F(SettingsStoreTest, SettingsRoundTripFieldByField) {
  SettingsRecord r = default_settings_record();
  r.set_byte(S::kSaveMode, 1);
  r.set_byte(S::kThreadCount, 3);
  r.set_byte(S::kCloseBehaviour, 1);
  r.set_size_value(S::kPictureMax, 999);
  // The sizes sit around the base-255 step: 254 is stored as 0 and 254, 255 as 1 and 0, 510 as 2
  // and 0.
  r.set_size_value(S::kVideoMax, 255);
  r.set_size_value(S::kAudioMax, 254);
  r.set_size_value(S::kPictureMin, 1);
  r.set_size_value(S::kVideoMin, 2);
  r.set_size_value(S::kAudioMin, 510);
  r.set_byte(S::kBlockedOn, 1);
  r.set_byte(S::kAllowedIgnoreCase, 1);
  set_text(r, S::kPictureDefaultName, "图片");
  set_text(r, S::kTextDefaultName, "text");
  set_text(r, S::kSaveRoot, "/srv/下载/");
  ASSERT_TRUE(save_settings(ctx, r));

  const std::string file = read_file(data("setting.kbv"));
  ASSERT_EQ(file.size(), kSettingsRecordSize);
  EXPECT_EQ(file, masked(r));
  // Size values in base 255, high part first.
  EXPECT_EQ(static_cast<uint8_t>(file[S::kPictureMax] ^ kSettingsMask), 3);
  EXPECT_EQ(static_cast<uint8_t>(file[S::kPictureMax + 1] ^ kSettingsMask), 234);
  EXPECT_EQ(static_cast<uint8_t>(file[S::kVideoMax] ^ kSettingsMask), 1);
  EXPECT_EQ(static_cast<uint8_t>(file[S::kVideoMax + 1] ^ kSettingsMask), 0);
  EXPECT_EQ(static_cast<uint8_t>(file[S::kAudioMax] ^ kSettingsMask), 0);
  EXPECT_EQ(static_cast<uint8_t>(file[S::kAudioMax + 1] ^ kSettingsMask), 254);

  load_settings(ctx);  // no list files: the flags come from the record
  EXPECT_EQ(ctx.settings_record.bytes, r.bytes);

  apply_settings(ctx, ctx.engine.settings);
  const EffectiveSettings& s = ctx.engine.settings;
  EXPECT_TRUE(s.save_by_kind);
  EXPECT_EQ(s.thread_count, 3);
  EXPECT_EQ(s.picture_max_kb, 999);
  EXPECT_EQ(s.video_max_mb, 255);
  EXPECT_EQ(s.audio_max_mb, 254);
  EXPECT_EQ(s.picture_min_kb, 1);
  EXPECT_EQ(s.video_min_mb, 2);
  EXPECT_EQ(s.audio_min_mb, 510);
  EXPECT_EQ(s.picture_default_name.str(), "图片");
  EXPECT_EQ(s.text_default_name.str(), "text");
  EXPECT_EQ(s.save_root.str(), "/srv/下载");  // one trailing separator goes
}

// A number out of range is replaced on its own and the rest of the record stays: save mode 2 turns
// off saving by kind, 8 threads become 7, yet the root /a// is kept and loses one separator. A
// picture maximum above 999 becomes 0, no maximum.
TEST_F(SettingsStoreTest, ApplyKeepsEveryValueInRange) {
  struct Case {
    uint8_t save_mode, threads;
    int32_t picture_max;
    std::string root;
    bool by_kind;
    int expected_threads;
    int32_t expected_picture_max;
    std::string expected_root;  // "" = the program folder
  } cases[] = {
      {0, 0, 1000, "", false, 7, 0, ""},
      {2, 8, 0, "/a//", false, 7, 0, "/a/"},
      // A relative save root makes the whole record a damaged one: every value
      // is the default then, not just the root.
      {1, 7, 1020, "relative/root", false, 7, 0, ""},
      {1, 1, 65024, "/", true, 1, 0, "/"},  // 255 * 255 - 1 is the largest stored value
      {3, 5, 998, "/d", false, 5, 998, "/d"},
  };
  for (const auto& c : cases) {
    SettingsRecord r = default_settings_record();
    r.set_byte(S::kSaveMode, c.save_mode);
    r.set_byte(S::kThreadCount, c.threads);
    // Writes the two bytes directly, so that values over 999 get into the record: 1000 becomes 3
    // and 235, since 3 * 255 + 235 = 1000, and 65024 becomes 254 and 254.
    r.bytes[S::kPictureMax] = static_cast<uint8_t>(c.picture_max / 255);
    r.bytes[S::kPictureMax + 1] = static_cast<uint8_t>(c.picture_max % 255);
    set_text(r, S::kSaveRoot, c.root);
    save_settings(ctx, r);
    // No load_settings comes between the two calls, so saving alone must be enough for
    // apply_settings to see the new record.
    apply_settings(ctx, ctx.engine.settings);
    const EffectiveSettings& s = ctx.engine.settings;
    EXPECT_EQ(s.save_by_kind, c.by_kind) << c.root;
    EXPECT_EQ(s.thread_count, c.expected_threads) << c.root;
    EXPECT_EQ(s.picture_max_kb, c.expected_picture_max) << c.root;
    EXPECT_EQ(s.save_root.str(),
              c.expected_root.empty() ? default_save_root(ctx.paths.program_folder) : c.expected_root)
        << c.root;
  }
}

// A list file's first two characters are its flags: 1 reads as on, the 0 and x used here as off,
// so 1x gives 1 and 0. A shorter file leaves the record's flags, as the last case shows with an
// allow list of just 1.
TEST_F(SettingsStoreTest, ListFlagsComeFromTheListFiles) {
  SettingsRecord r = default_settings_record();
  r.set_byte(S::kBlockedOn, 1);
  r.set_byte(S::kBlockedIgnoreCase, 1);
  r.set_byte(S::kAllowedOn, 1);
  r.set_byte(S::kAllowedIgnoreCase, 0);
  save_settings(ctx, r);
  struct Case {
    const char* filter;  // nullptr = no file
    const char* allow;
    uint8_t expected[4];
  } cases[] = {
      {nullptr, nullptr, {1, 1, 1, 0}}, {"00\003", "01x\003", {0, 0, 0, 1}},
      {"1x", "10", {1, 0, 1, 0}},       {nullptr, "01", {1, 1, 0, 1}},  // a missing blocked list does not stop the load
      {"0", "01", {1, 1, 1, 0}},  // a one-byte blocked list: its flags and allow.kbv are not read
      {"", "01", {1, 1, 1, 0}},         {"01", "1", {0, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    fs::remove(data("filter.kbv"));
    fs::remove(data("allow.kbv"));
    if (c.filter) write_file(data("filter.kbv"), c.filter);
    if (c.allow) write_file(data("allow.kbv"), c.allow);
    // Each load must begin again from the saved record. The fourth case needs this: without a
    // blocked list it expects 1 and 1, though the third case left 1 and 0 in memory.
    load_settings(ctx);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(ctx.settings_record.bytes[S::kBlockedOn + i], c.expected[i])
          << (c.filter ? c.filter : "-") << " / " << (c.allow ? c.allow : "-") << " flag " << i;
  }
}

TEST_F(SettingsStoreTest, DamagedSettingsFilesGiveValuesInRange) {
  SettingsRecord good = default_settings_record();
  good.set_byte(S::kThreadCount, 2);
  set_text(good, S::kSaveRoot, "/srv/x");
  // A Windows text-mode copy: a 0x0D before each stored 0x0A. Pick a name byte
  // whose masked byte is 0x0A so that the file holds one.
  SettingsRecord crlf = good;
  crlf.bytes[S::kPictureDefaultName] = static_cast<uint8_t>(0x0A ^ kSettingsMask);
  std::string crlf_file = masked(crlf);
  // The file has the record's offsets, so this lands right before the stored 0x0A. The copy is one
  // byte longer than a record and must still load, while 900 spare random bytes make the long case
  // a damaged one.
  crlf_file.insert(S::kPictureDefaultName, "\r");

  // Anything but a whole record a settings dialog can write gives the defaults
  // as a whole, and says so: random bytes never become a garbage save root.
  SettingsRecord control_bytes = good;
  set_text(control_bytes, S::kSaveRoot, "/srv/\x01x");
  SettingsRecord unterminated = good;
  std::fill(unterminated.bytes.begin() + S::kPictureDefaultName,
            unterminated.bytes.begin() + S::kPictureDefaultName + S::kNameSize, 'n');
  SettingsRecord flag = good;
  // A list flag of 2 spoils the whole record, unlike a thread count of 8, which is corrected by
  // itself.
  flag.set_byte(S::kAllowedOn, 2);
  // A damaged record falls back to the default save root: the download folder.
  const std::string fallback_root = default_save_root(ctx.paths.program_folder);
  struct Case {
    const char* name;
    std::string file;
    SettingsLoad load;
    int expected_threads;       // 0 = anything in range
    std::string expected_root;  // "" = anything absolute
  } cases[] = {
      {"empty", "", SettingsLoad::kDamaged, 7, fallback_root},
      {"short", masked(good).substr(0, 10), SettingsLoad::kDamaged, 7, fallback_root},
      {"cut in the save root", masked(good).substr(0, S::kSaveRoot + 4), SettingsLoad::kDamaged, 7, fallback_root},
      {"long", masked(good) + random_bytes(900, 1), SettingsLoad::kDamaged, 7, fallback_root},
      {"control byte in the save root", masked(control_bytes), SettingsLoad::kDamaged, 7, fallback_root},
      {"name without its end", masked(unterminated), SettingsLoad::kDamaged, 7, fallback_root},
      {"list flag 2", masked(flag), SettingsLoad::kDamaged, 7, fallback_root},
      {"whole", masked(good), SettingsLoad::kLoaded, 2, "/srv/x"},
      {"text mode copy", crlf_file, SettingsLoad::kLoaded, 0, "/srv/x"},
      {"random", random_bytes(kSettingsRecordSize, 2), SettingsLoad::kDamaged, 7, fallback_root},
      {"random long", random_bytes(5000, 3), SettingsLoad::kDamaged, 7, fallback_root},
      {"random short", random_bytes(100, 4), SettingsLoad::kDamaged, 7, fallback_root},
  };
  // The cases share ctx, so a damaged file must also replace what an earlier one loaded: random
  // comes after two good files with /srv/x and still expects the default root.
  for (const auto& c : cases) {
    write_file(data("setting.kbv"), c.file);
    EXPECT_EQ(load_settings(ctx), c.load) << c.name;
    apply_settings(ctx, ctx.engine.settings);
    const EffectiveSettings& s = ctx.engine.settings;
    if (c.expected_threads) {
      EXPECT_EQ(s.thread_count, c.expected_threads) << c.name;
    }
    EXPECT_GE(s.thread_count, 1) << c.name;
    EXPECT_LE(s.thread_count, 7) << c.name;
    for (int32_t v :
         {s.picture_max_kb, s.picture_min_kb, s.video_max_mb, s.video_min_mb, s.audio_max_mb, s.audio_min_mb}) {
      EXPECT_GE(v, 0) << c.name;
      EXPECT_LE(v, 999) << c.name;
    }
    EXPECT_LE(s.picture_default_name.size(), 63u) << c.name;
    EXPECT_LE(s.text_default_name.size(), 63u) << c.name;
    if (!c.expected_root.empty()) {
      EXPECT_EQ(s.save_root.str(), c.expected_root) << c.name;
    }
    EXPECT_EQ(s.save_root.c_str()[0], '/') << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_LE(ctx.settings_record.bytes[S::kBlockedOn + i], 1) << c.name;
  }
  // The text mode copy reads back the very record.
  write_file(data("setting.kbv"), crlf_file);
  load_settings(ctx);
  EXPECT_EQ(ctx.settings_record.bytes, crlf.bytes);
}

// --- config.ini ---

class WindowStateTest : public SettingsStoreTest {
 protected:
  // Loading needs the screen size to centre the main window and to judge whether a stored corner
  // lies on the screen.
  WindowStateTest() { port.set_screen_size(1920, 1080); }
  W stored() const {
    W r;
    const std::string bytes = read_file(data("config.ini"));
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and does not compile
    // in a function that returns one. The test therefore goes on after a wrong size, and the copy
    // below is cut to kWindowStateSize to stay inside the record.
    EXPECT_EQ(bytes.size(), kWindowStateSize);
    std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), kWindowStateSize), r.bytes.begin());
    return r;
  }
  void store(const W& r) { write_file(data("config.ini"), std::string(r.bytes.begin(), r.bytes.end())); }

  HeadlessWindowPort port;
};

TEST_F(WindowStateTest, RoundTripFieldByField) {
  ctx.window_state.set_byte(1, 0x11);  // reserved bytes travel unchanged
  ctx.window_state.set_int32(56, 0x2233);
  ctx.window_state.set_byte(W::kAutoOpen, 1);
  ctx.window_state.set_byte(W::kSkinIndex, 4);
  ctx.window_state.set_byte(W::kFloatingShown, 1);
  // From here on the values go in through the port or ctx.timed_run, not the record:
  // save_window_state must collect them into ctx.window_state, which is compared with the file
  // below.
  port.set_address_text("http://site.test/新闻");
  port.set_main_window_rect({10, 20, 1000, 700});
  port.move_floating_window(300, 400);
  port.set_kind_boxes({true, false, true, false, false, true});
  port.set_depth_index(10);
  ctx.timed_run = {1, 3, 3600};
  ASSERT_TRUE(save_window_state(ctx, port));

  const W file = stored();
  EXPECT_EQ(file.bytes, ctx.window_state.bytes);
  EXPECT_EQ(file.int32(W::kMainLeft), 10);
  EXPECT_EQ(file.int32(W::kMainHeight), 700);
  EXPECT_EQ(file.int32(W::kFloatingTop), 400);
  // The six boxes are int32 values four bytes apart, so + 8 is the third box (on) and + 4 the
  // second (off).
  EXPECT_EQ(file.int32(W::kKindBoxes + 8), 1);
  EXPECT_EQ(file.int32(W::kKindBoxes + 4), 0);
  EXPECT_EQ(file.int32(W::kRepeatCount), 3);
  EXPECT_EQ(std::string(file.text(W::kLastAddress)), "http://site.test/新闻");

  Context fresh(test::sandbox_paths(dir.path()));
  HeadlessWindowPort window;
  window.set_screen_size(1920, 1080);
  load_window_state(fresh, window);
  EXPECT_EQ(fresh.window_state.bytes, file.bytes);
  EXPECT_EQ(window.address_text(), "http://site.test/新闻");
  EXPECT_EQ(window.main_window_rect().left, 10);
  EXPECT_EQ(window.main_window_rect().top, 20);
  EXPECT_EQ(window.main_window_rect().width, 1000);
  EXPECT_EQ(window.main_window_rect().height, 700);
  EXPECT_EQ(window.floating_window_rect().left, 300);
  EXPECT_EQ(window.floating_window_rect().top, 400);
  EXPECT_EQ(window.kind_boxes(), (std::array<bool, 6>{true, false, true, false, false, true}));
  // Select-all is on when the six boxes are all on; here three are off.
  EXPECT_FALSE(window.select_all_box());
  EXPECT_EQ(window.depth_index(), 10);
  EXPECT_EQ(window.skin(), 4);
  EXPECT_TRUE(window.menu_check(CommandId::kAutoOpen));
  EXPECT_TRUE(window.menu_check(CommandId::kToggleFloating));
  EXPECT_TRUE(window.floating_visible());
  EXPECT_EQ(fresh.timed_run.start_immediately, 1);
  EXPECT_EQ(fresh.timed_run.repeat_count, 3);
  EXPECT_EQ(fresh.timed_run.repeat_interval, 3600);
  EXPECT_EQ(window.timer_starts(TimerId::kList), 0);  // no queue file
}

TEST_F(WindowStateTest, MissingFileCentresTheWindowWithDefaults) {
  load_window_state(ctx, port);
  EXPECT_EQ(port.main_window_rect().left, (1920 - 868) / 2);
  EXPECT_EQ(port.main_window_rect().top, (1080 - 652) / 2);
  EXPECT_EQ(port.main_window_rect().width, 868);
  EXPECT_EQ(port.main_window_rect().height, 652);
  EXPECT_EQ(port.kind_boxes(), (std::array<bool, 6>{true, true, true, true, true, true}));
  EXPECT_TRUE(port.select_all_box());
  EXPECT_EQ(port.depth_index(), 0);
  EXPECT_EQ(ctx.window_state.bytes, default_window_state().bytes);
  EXPECT_EQ(ctx.window_state.byte(W::kSkinIndex), 9);
  EXPECT_EQ(ctx.window_state.int32(W::kRepeatCount), -2);
  EXPECT_EQ(ctx.window_state.int32(W::kRepeatInterval), 60);
}

TEST_F(WindowStateTest, CorrectionsOfStoredValues) {
  W base = default_window_state();
  base.set_int32(W::kMainWidth, 868);
  base.set_int32(W::kMainHeight, 652);
  struct Case {
    const char* name;
    std::size_t at;
    int32_t value;
    bool is_byte;
    int32_t expected;  // the record's value after loading
  } cases[] = {
      {"depth 11", W::kDepthChoice, 11, false, 0},
      {"depth -1", W::kDepthChoice, -1, false, 0},
      {"skin 12", W::kSkinIndex, 12, true, 9},
      {"floating flag 0", W::kFloatingShown, 0, true, 0},
      {"floating flag 7", W::kFloatingShown, 7, true, 1},
      {"auto-open 5", W::kAutoOpen, 5, true, 1},
  };
  for (const auto& c : cases) {
    W r = base;
    if (c.is_byte)
      r.set_byte(c.at, static_cast<uint8_t>(c.value));
    else
      r.set_int32(c.at, c.value);
    store(r);
    HeadlessWindowPort window;
    load_window_state(ctx, window);
    // The correction must reach the record, not just the window. A depth outside 0 to 10 falls to
    // 0 and a nonzero flag becomes 1; skin 12 becomes 9, which is both the highest index and the
    // default.
    EXPECT_EQ(c.is_byte ? ctx.window_state.byte(c.at) : ctx.window_state.int32(c.at), c.expected) << c.name;
    EXPECT_GE(window.skin(), 0) << c.name;
    EXPECT_LE(window.skin(), 9) << c.name;
    EXPECT_GE(window.depth_index(), 0) << c.name;
    EXPECT_LE(window.depth_index(), 10) << c.name;
    EXPECT_EQ(window.floating_visible(), ctx.window_state.byte(W::kFloatingShown) == 1) << c.name;
  }

  struct Timed {
    int32_t count, interval;
    int32_t expected_count, expected_interval;
  } timed[] = {{-5, 30, -2, 60}, {-1, 59, -1, 60}, {0, 61, 0, 61}, {INT32_MIN, INT32_MIN, -2, 60}};
  // A count below -2 becomes -2 and an interval below 60 becomes 60, so -5 and 30 load as -2 and
  // 60, while counts of -1 and 0 and an interval of 61 stay as they are.
  for (const auto& t : timed) {
    W r = base;
    r.set_int32(W::kRepeatCount, t.count);
    r.set_int32(W::kRepeatInterval, t.interval);
    store(r);
    load_window_state(ctx, port);
    EXPECT_EQ(ctx.timed_run.repeat_count, t.expected_count);
    EXPECT_EQ(ctx.timed_run.repeat_interval, t.expected_interval);
  }
}

// The corner may lie from 0 to the screen size, ends included, the width from 868 to 3200 and the
// height from 652 to 2400. One bad number refuses the whole rectangle. The far edges are not
// checked against the screen, so a window with its corner at 1920, 1080 passes.
TEST_F(WindowStateTest, GeometryIsAppliedOnlyInRange) {
  struct Case {
    WindowRect main;
    bool applied;
  } cases[] = {
      {{0, 0, 868, 652}, true},     {{1920, 1080, 3200, 2400}, true}, {{-1, 0, 868, 652}, false},
      {{0, 1081, 868, 652}, false}, {{0, 0, 867, 652}, false},        {{0, 0, 3201, 652}, false},
      {{0, 0, 868, 651}, false},    {{0, 0, 868, 2401}, false},
  };
  for (const auto& c : cases) {
    W r = default_window_state();
    r.set_int32(W::kMainLeft, c.main.left);
    r.set_int32(W::kMainTop, c.main.top);
    r.set_int32(W::kMainWidth, c.main.width);
    r.set_int32(W::kMainHeight, c.main.height);
    r.set_int32(W::kFloatingLeft, c.main.left);
    r.set_int32(W::kFloatingTop, c.main.top);
    store(r);
    // A place that matches no case, set again each round, so a refused rectangle shows as a window
    // that has not moved.
    port.set_main_window_rect({5, 6, 900, 700});
    port.move_floating_window(7, 8);
    load_window_state(ctx, port);
    const WindowRect now = port.main_window_rect();
    EXPECT_EQ(now.left == c.main.left && now.width == c.main.width && now.height == c.main.height, c.applied)
        << c.main.left << "," << c.main.top << " " << c.main.width << "x" << c.main.height;
    // The floating window is judged by its corner alone: with a main width of 867 the main window
    // stays put, yet the floating one moves to 0.
    const bool floating_on_screen = c.main.left >= 0 && c.main.left <= 1920 && c.main.top >= 0 && c.main.top <= 1080;
    EXPECT_EQ(port.floating_window_rect().left, floating_on_screen ? c.main.left : 7);

    // Saving keeps the stored values for a window out of range.
    port.set_main_window_rect({-50, 0, 900, 700});
    save_window_state(ctx, port);
    // The refused values stay in the record too, unlike a wrong depth or skin: a stored left of -1
    // is written back as -1.
    EXPECT_EQ(stored().int32(W::kMainLeft), c.main.left);
  }
}

// A run is pending when the queue file exists and the repeat count is not -2; loading then starts
// the list timer with a period of 500. A count of 0 is still pending.
TEST_F(WindowStateTest, PendingListRunResumesWithTimerOne) {
  struct Case {
    bool queue_file;
    int32_t count;
    bool timer;
  } cases[] = {{true, -1, true}, {true, 2, true}, {true, 0, true}, {true, -2, false}, {false, -1, false}};
  for (const auto& c : cases) {
    fs::remove(ctx.paths.queue_file);
    if (c.queue_file) write_file(ctx.paths.queue_file, "1\007http://a.test/\003");
    W r = default_window_state();
    r.set_int32(W::kRepeatCount, c.count);
    store(r);
    // A new port has no timer running, so one started in the case before cannot pass for this one.
    HeadlessWindowPort window;
    load_window_state(ctx, window);
    EXPECT_EQ(window.timer_period(TimerId::kList), c.timer ? 500 : 0) << c.queue_file << " " << c.count;
  }
}

TEST_F(WindowStateTest, DamagedFilesAreIgnoredOrCorrected) {
  W crlf = default_window_state();
  crlf.set_int32(W::kRepeatInterval, 0x0A0A);  // two 0x0A bytes in the record
  crlf.set_int32(W::kDepthChoice, 3);
  std::string crlf_file(crlf.bytes.begin(), crlf.bytes.end());
  // The later position goes first, so that the other insert does not shift it. The pair 0A 0A
  // becomes 0D 0A 0D 0A, two bytes more than a record, and is taken, while 2077 zero bytes, with
  // no 0D to drop, are refused.
  crlf_file.insert(W::kRepeatInterval + 1, "\r");
  crlf_file.insert(W::kRepeatInterval, "\r");

  struct Case {
    const char* name;
    std::string file;
    bool taken;
  } cases[] = {
      {"empty", "", false},
      {"2075 bytes", std::string(kWindowStateSize - 1, '\0'), false},
      {"2077 bytes", std::string(kWindowStateSize + 1, '\0'), false},
      {"huge", random_bytes(100000, 5), false},
      {"text mode copy", crlf_file, true},
      {"random", random_bytes(kWindowStateSize, 6), true},
      {"random 2", random_bytes(kWindowStateSize, 7), true},
  };
  // The refused files stand before the taken ones in the table, so ctx.window_state has not yet
  // been filled from a file when it is compared with the default. A new refused case belongs among
  // them.
  for (const auto& c : cases) {
    store(default_window_state());
    write_file(data("config.ini"), c.file);
    HeadlessWindowPort window;
    window.set_main_window_rect({1, 2, 900, 700});
    ctx.timed_run = {};
    load_window_state(ctx, window);
    if (!c.taken) {
      // Ignored as a whole, and the window is not centred either.
      EXPECT_EQ(ctx.window_state.bytes, default_window_state().bytes) << c.name;
      EXPECT_EQ(window.main_window_rect().left, 1) << c.name;
    }
    EXPECT_GE(window.depth_index(), 0) << c.name;
    EXPECT_LE(window.depth_index(), 10) << c.name;
    EXPECT_LE(ctx.window_state.byte(W::kSkinIndex), 9) << c.name;
    EXPECT_LE(ctx.window_state.byte(W::kFloatingShown), 1) << c.name;
    EXPECT_GE(ctx.timed_run.repeat_count, -2) << c.name;
    EXPECT_GE(ctx.timed_run.repeat_interval, 60) << c.name;
    EXPECT_LE(ctx.timed_run.start_immediately, 1) << c.name;
    // The address field of a random record may hold no zero byte, so the text taken from it must
    // stay shorter than the field.
    EXPECT_LT(window.address_text().size(), W::kLastAddressSize) << c.name;
  }
  write_file(data("config.ini"), crlf_file);
  load_window_state(ctx, port);
  EXPECT_EQ(ctx.timed_run.repeat_interval, 0x0A0A);
  EXPECT_EQ(port.depth_index(), 3);
}

TEST_F(WindowStateTest, LongAddressIsCutWithoutSplittingACharacter) {
  std::string address = "http://a.test/";
  while (address.size() < 2100) address += "网";
  // 14 bytes of ASCII and then characters of three bytes in UTF-8, 2102 bytes in all, so a plain
  // cut at 1999 would fall inside a character.
  port.set_address_text(address);
  save_window_state(ctx, port);
  const std::string kept = stored().text(W::kLastAddress);
  EXPECT_LE(kept.size(), 1999u);
  EXPECT_GE(kept.size(), 1997u);
  EXPECT_EQ(address.compare(0, kept.size(), kept), 0);
  // 1997 is the one length that passes these checks: 14 + 661 * 3 = 1997, and one more character
  // would end at 2000.
  EXPECT_EQ((kept.size() - 14) % 3, 0u);  // whole characters only
}

}  // namespace
}  // namespace pagehaul
