#pragma once
// setting.kbv (the settings record, masked) and config.ini (the window-state
// record), both exact raw bytes in the data folder. All five operations run on
// the UI thread, or on the thread running a session's start sequence while the
// UI thread does not touch these records.
#include <array>
#include <cstdint>
#include <string>

#include "engine/crawl_state.h"
#include "settings/settings_records.h"

namespace pagehaul {

struct SettingsContext;
class WindowPort;

// Every byte of setting.kbv is the record's byte XORed with this mask.
inline constexpr uint8_t kSettingsMask = 0xA7;

// Geometry rules of the window-state record.
inline constexpr int kMainWidthMin = 868;
inline constexpr int kMainWidthMax = 3200;
inline constexpr int kMainHeightMin = 652;
inline constexpr int kMainHeightMax = 2400;
inline constexpr int kSkinIndexMax = 9;
inline constexpr int kDepthChoiceMax = 10;
inline constexpr int32_t kRepeatIntervalMin = 60;

// A fresh settings record: everything 0, seven threads.
SettingsRecord default_settings_record();
// A fresh window-state record: floating window shown, skin 9, no list run,
// interval 60 s, everything else 0.
WindowStateRecord default_window_state();

// Fills ctx.settings_record from setting.kbv, then the list flags (offsets 15..18)
// from the first two bytes of filter.kbv and allow.kbv. A missing file gives the
// defaults; a file written with CR LF line ends (one 0x0D before each 0x0A) is
// read back too. A damaged file (empty, not one whole record, or one with a list
// flag other than 0 or 1, a name without its end, or a save root that is not an
// absolute path of printable text) gives the defaults as a whole and answers
// kDamaged, so that the caller can say so once. Out-of-range save modes, thread
// counts and size values keep the readings apply_settings gives them.
enum class SettingsLoad { kLoaded, kMissing, kDamaged };
SettingsLoad load_settings(SettingsContext& ctx);
// Whether the record is one a settings dialog can have written.
bool is_valid_settings_record(const SettingsRecord& record);

// load_settings, then rewrites the settings a session runs with (the engine's)
// with every value in range.
void apply_settings(SettingsContext& ctx, EffectiveSettings& engine_settings);
// The effective settings the current settings record gives, without touching
// the ones a running session reads.
EffectiveSettings effective_settings_of(const SettingsContext& ctx);

// Writes the record masked into setting.kbv. Answers false when the file could not
// be written whole (nobody is told; the caller may ignore it).
bool save_settings(const SettingsContext& ctx, const SettingsRecord& record);

// Start-up of the main window: fills ctx.window_state from config.ini and applies
// it to the window, the floating window, the menus and ctx.timed_run; resumes a
// pending list run by starting the list timer.
void load_window_state(SettingsContext& ctx, WindowPort& port);

// Refreshes ctx.window_state from the window and ctx.timed_run and writes
// config.ini. Answers false when the file could not be written whole.
bool save_window_state(SettingsContext& ctx, WindowPort& port);

// For a front end without the desktop's windows (the command line): writes only
// what such a run changes (the address, the kind boxes and the depth, and the
// repeat count when with_repeat_count, for a list run it works off) into
// config.ini; every other byte stays as the file holds it, so the desktop
// program finds its windows, skin and schedule as it left them.
bool save_window_state_fields(SettingsContext& ctx, WindowPort& port, bool with_repeat_count);
// The same from the values a session ran with.
struct SessionFields {
  std::string address;
  std::array<bool, 6> kinds{};
  int depth = 0;
};
bool save_window_state_fields(SettingsContext& ctx, const SessionFields& fields, bool with_repeat_count);

// For a front end without windows: fills ctx.window_state and ctx.timed_run from
// config.ini (defaults when it is missing or damaged) and answers whether a batch
// or timed list waits in the queue to be resumed.
bool load_list_schedule(SettingsContext& ctx);

// Decoding helpers shared with the settings dialog.
// A size value as a limit: 1..999 stay, everything else is 0 (no limit).
int32_t size_limit(int32_t stored_value);
// Undoes a CR LF line-end translation: every 0x0D directly before a 0x0A goes.
std::string without_cr_before_lf(const std::string& bytes);

}  // namespace pagehaul
