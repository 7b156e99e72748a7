#include "settings/settings_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/file_bytes.h"
#include "base/utf8.h"
#include "settings/settings_context.h"
#include "window_port.h"

namespace pagehaul {

namespace {

// Reads at most cap bytes; opened tells whether the file could be opened at all.
std::string read_head(const std::string& path, std::size_t cap, bool* opened) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (opened) *opened = f != nullptr;
  if (!f) return bytes;
  bytes.resize(cap);
  bytes.resize(std::fread(bytes.data(), 1, cap, f));
  std::fclose(f);
  return bytes;
}

// The record bytes of a file holding exactly size bytes, or of one written with
// CR LF line ends (a file written in text mode elsewhere). Anything else: *ok false.
std::string exact_record(const std::string& bytes, std::size_t size, bool* ok) {
  *ok = true;
  if (bytes.size() == size) return bytes;
  // A CR LF file is at most twice as long; a longer read is no such file.
  if (bytes.size() > size && bytes.size() <= 2 * size) {
    std::string collapsed = without_cr_before_lf(bytes);
    if (collapsed.size() == size) return collapsed;
  }
  *ok = false;
  return {};
}

// Writes and closes; a full disk shows up when the buffer is flushed.
bool write_and_close(std::FILE* f, const uint8_t* bytes, std::size_t n) {
  const bool written = std::fwrite(bytes, 1, n, f) == n;
  const bool closed = std::fclose(f) == 0;
  return written && closed;
}

// The record goes to a file beside the old one and takes its place whole, so a
// full disk, a file-size limit or a kill halfway never leaves a cut record where
// a good one was. Only when nothing can be created beside it (a folder that is
// read-only while the file is not) is the file written over in place.
bool write_whole(const std::string& path, const uint8_t* bytes, std::size_t n) {
  const std::string_view whole(reinterpret_cast<const char*>(bytes), n);
  // The window state is saved before every page: a record that has not changed
  // is not written again (rewriting costs the disk a new file each time).
  if (file_holds(path, std::string(whole))) return true;
  const BesideWrite beside = write_beside(path, path + ".temp", whole);
  if (beside != BesideWrite::kNotCreated) return beside == BesideWrite::kReplaced;
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  return f && write_and_close(f, bytes, n) && ::truncate(path.c_str(), static_cast<off_t>(n)) == 0;
}

// The two flag bytes at the head of a keyword list file.
enum class FlagRead { kNotOpened, kShort, kRead };
FlagRead read_list_flags(const std::string& path, uint8_t* on, uint8_t* ignore_case) {
  bool opened = false;
  const std::string head = read_head(path, 2, &opened);
  if (!opened) return FlagRead::kNotOpened;
  if (head.size() < 2) return FlagRead::kShort;
  *on = head[0] == '1' ? 1 : 0;
  *ignore_case = head[1] == '1' ? 1 : 0;
  return FlagRead::kRead;
}

std::string_view bounded_text(const uint8_t* at, std::size_t size) {
  const char* p = reinterpret_cast<const char*>(at);
  return std::string_view(p, ::strnlen(p, size));
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool in_range(int value, int low, int high) { return value >= low && value <= high; }

bool on_screen(int left, int top, const WindowRect& screen) {
  return in_range(left, 0, screen.width) && in_range(top, 0, screen.height);
}

bool main_size_ok(int width, int height) {
  return in_range(width, kMainWidthMin, kMainWidthMax) && in_range(height, kMainHeightMin, kMainHeightMax);
}

}  // namespace

std::string without_cr_before_lf(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += bytes[i];
  }
  return out;
}

int32_t size_limit(int32_t stored_value) { return stored_value >= 1 && stored_value <= 999 ? stored_value : 0; }

SettingsRecord default_settings_record() {
  SettingsRecord record;
  record.set_byte(SettingsRecord::kThreadCount, 7);
  return record;
}

WindowStateRecord default_window_state() {
  WindowStateRecord record;
  record.set_byte(WindowStateRecord::kFloatingShown, 1);
  record.set_byte(WindowStateRecord::kAutoOpen, 0);
  record.set_byte(WindowStateRecord::kSkinIndex, kSkinIndexMax);
  record.set_int32(WindowStateRecord::kRepeatCount, ListSchedule::none().stored());
  record.set_int32(WindowStateRecord::kRepeatInterval, kRepeatIntervalMin);
  return record;
}

namespace {

// Printable text ending with a zero byte inside its field: no control bytes, no
// DEL. Bytes of 0x80 and above are left to the text's own encoding.
bool is_field_text(const uint8_t* at, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (at[i] == 0) return true;
    if (at[i] < 0x20 || at[i] == 0x7F) return false;
  }
  return false;
}

}  // namespace

bool is_valid_settings_record(const SettingsRecord& r) {
  using S = SettingsRecord;
  // The save mode, thread count and size values have a reading (apply_settings)
  // of any byte (by site, seven threads, no limit); the list flags, the names
  // and the save root have none.
  for (auto at : {S::kBlockedOn, S::kBlockedIgnoreCase, S::kAllowedOn, S::kAllowedIgnoreCase})
    if (r.byte(at) > 1) return false;
  if (!is_field_text(r.bytes.data() + S::kPictureDefaultName, S::kNameSize) ||
      !is_field_text(r.bytes.data() + S::kTextDefaultName, S::kNameSize) ||
      !is_field_text(r.bytes.data() + S::kSaveRoot, S::kSaveRootSize))
    return false;
  const uint8_t first = r.bytes[S::kSaveRoot];
  return first == 0 || first == '/';
}

SettingsLoad load_settings(SettingsContext& ctx) {
  SettingsRecord record = default_settings_record();
  SettingsLoad result = SettingsLoad::kMissing;

  bool opened = false;
  const std::string file = read_head(ctx.paths.settings_file, 2 * kSettingsRecordSize + 1, &opened);
  if (opened) {
    bool exact = false;
    const std::string bytes = exact_record(file, kSettingsRecordSize, &exact);
    result = SettingsLoad::kDamaged;
    if (exact) {
      SettingsRecord stored;
      for (std::size_t i = 0; i < bytes.size(); ++i)
        stored.bytes[i] = static_cast<uint8_t>(static_cast<uint8_t>(bytes[i]) ^ kSettingsMask);
      stored.bytes[kSettingsRecordSize - 1] = 0;
      if (is_valid_settings_record(stored)) {
        record = stored;
        result = SettingsLoad::kLoaded;
      }
    }
  }

  // The list flags are 0 or 1; a damaged record may hold anything else.
  for (auto at : {SettingsRecord::kBlockedOn, SettingsRecord::kBlockedIgnoreCase, SettingsRecord::kAllowedOn,
                  SettingsRecord::kAllowedIgnoreCase})
    record.set_byte(at, record.byte(at) != 0 ? 1 : 0);

  uint8_t on = 0;
  uint8_t ignore_case = 0;
  const FlagRead blocked = read_list_flags(ctx.paths.blocked_list_file, &on, &ignore_case);
  if (blocked == FlagRead::kRead) {
    record.set_byte(SettingsRecord::kBlockedOn, on);
    record.set_byte(SettingsRecord::kBlockedIgnoreCase, ignore_case);
  }
  // A blocked list file too short for its flags ends the load before allow.kbv.
  if (blocked != FlagRead::kShort &&
      read_list_flags(ctx.paths.allowed_list_file, &on, &ignore_case) == FlagRead::kRead) {
    record.set_byte(SettingsRecord::kAllowedOn, on);
    record.set_byte(SettingsRecord::kAllowedIgnoreCase, ignore_case);
  }
  ctx.settings_record = record;
  return result;
}

void apply_settings(SettingsContext& ctx, EffectiveSettings& engine_settings) {
  load_settings(ctx);
  engine_settings = effective_settings_of(ctx);
}

EffectiveSettings effective_settings_of(const SettingsContext& ctx) {
  const SettingsRecord& r = ctx.settings_record;
  EffectiveSettings s;

  s.save_by_kind = r.byte(SettingsRecord::kSaveMode) == 1;
  const int threads = r.byte(SettingsRecord::kThreadCount);
  s.thread_count = threads >= 1 && threads <= 7 ? threads : 7;
  s.picture_max_kb = size_limit(r.size_value(SettingsRecord::kPictureMax));
  s.video_max_mb = size_limit(r.size_value(SettingsRecord::kVideoMax));
  s.audio_max_mb = size_limit(r.size_value(SettingsRecord::kAudioMax));
  s.picture_min_kb = size_limit(r.size_value(SettingsRecord::kPictureMin));
  s.video_min_mb = size_limit(r.size_value(SettingsRecord::kVideoMin));
  s.audio_min_mb = size_limit(r.size_value(SettingsRecord::kAudioMin));
  s.picture_default_name.set(
      bounded_text(r.bytes.data() + SettingsRecord::kPictureDefaultName, SettingsRecord::kNameSize));
  s.text_default_name.set(bounded_text(r.bytes.data() + SettingsRecord::kTextDefaultName, SettingsRecord::kNameSize));

  std::string root(bounded_text(r.bytes.data() + SettingsRecord::kSaveRoot, SettingsRecord::kSaveRootSize));
  if (!ctx.save_root_override.empty()) root = ctx.save_root_override;
  // Only an absolute folder is a save root: a relative one (a damaged record)
  // would depend on the folder the program happens to run in.
  if (root.empty() || root[0] != '/') {
    root = default_save_root(ctx.paths.program_folder);
  } else if (root.size() > 1 && root.back() == '/') {
    root.pop_back();
  }
  s.save_root.set(root);
  return s;
}

bool save_settings(const SettingsContext& ctx, const SettingsRecord& record) {
  std::array<uint8_t, kSettingsRecordSize> masked;
  for (std::size_t i = 0; i < kSettingsRecordSize; ++i)
    masked[i] = static_cast<uint8_t>(record.bytes[i] ^ kSettingsMask);
  return write_whole(ctx.paths.settings_file, masked.data(), masked.size());
}

void load_window_state(SettingsContext& ctx, WindowPort& port) {
  using R = WindowStateRecord;
  R& record = ctx.window_state;
  record = default_window_state();

  port.set_depth_index(0);
  port.set_kind_boxes({true, true, true, true, true, true});
  port.set_select_all_box(true);

  const WindowRect screen = port.screen_size();
  bool opened = false;
  const std::string file = read_head(ctx.paths.window_state_file, 2 * kWindowStateSize + 1, &opened);
  if (!opened) {
    port.set_main_window_rect(
        {(screen.width - kMainWidthMin) / 2, (screen.height - kMainHeightMin) / 2, kMainWidthMin, kMainHeightMin});
    return;
  }
  bool exact = false;
  const std::string bytes = exact_record(file, kWindowStateSize, &exact);
  if (!exact) return;  // any other length: the whole file is ignored
  std::memcpy(record.bytes.data(), bytes.data(), kWindowStateSize);

  const int float_left = record.int32(R::kFloatingLeft);
  const int float_top = record.int32(R::kFloatingTop);
  if (on_screen(float_left, float_top, screen)) port.move_floating_window(float_left, float_top);

  const WindowRect main{record.int32(R::kMainLeft), record.int32(R::kMainTop), record.int32(R::kMainWidth),
                        record.int32(R::kMainHeight)};
  if (on_screen(main.left, main.top, screen) && main_size_ok(main.width, main.height)) port.set_main_window_rect(main);

  if (record.byte(R::kFloatingShown) != 0) {
    record.set_byte(R::kFloatingShown, 1);
    port.set_menu_check(CommandId::kToggleFloating, true);
  } else {
    // The toggle hides the shown window; the record says hidden either way.
    record.set_byte(R::kFloatingShown, 1);
    port.toggle_floating_window();
    record.set_byte(R::kFloatingShown, 0);
  }

  if (record.byte(R::kSkinIndex) > kSkinIndexMax) record.set_byte(R::kSkinIndex, kSkinIndexMax);
  port.apply_skin(record.byte(R::kSkinIndex));

  if (record.byte(R::kAutoOpen) != 0) {
    record.set_byte(R::kAutoOpen, 1);
    port.set_menu_check(CommandId::kAutoOpen, true);
  }

  record.set_byte(R::kLastAddress + R::kLastAddressSize - 1, 0);
  port.set_address_text(std::string(bounded_text(record.bytes.data() + R::kLastAddress, R::kLastAddressSize)));

  std::array<bool, 6> kinds{};
  bool all = true;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    kinds[k] = record.int32(R::kKindBoxes + 4 * k) != 0;
    all = all && kinds[k];
  }
  port.set_kind_boxes(kinds);
  // "全选" shows whether all six are ticked, also when they are not.
  port.set_select_all_box(all);

  if (!in_range(record.int32(R::kDepthChoice), 0, kDepthChoiceMax)) record.set_int32(R::kDepthChoice, 0);
  port.set_depth_index(record.int32(R::kDepthChoice));

  ctx.timed_run.start_immediately = record.byte(R::kStartImmediately) != 0 ? 1 : 0;
  ctx.timed_run.repeat_count = ListSchedule::from_stored(record.int32(R::kRepeatCount));
  const int32_t interval = record.int32(R::kRepeatInterval);
  ctx.timed_run.repeat_interval = interval < kRepeatIntervalMin ? kRepeatIntervalMin : interval;

  if (file_exists(ctx.paths.queue_file) && ctx.timed_run.repeat_count.is_pending())
    port.start_timer(TimerId::kList, static_cast<int>(ctx.timings.list_timer_period.count()));
}

bool load_list_schedule(SettingsContext& ctx) {
  using R = WindowStateRecord;
  R& record = ctx.window_state;
  record = default_window_state();
  bool opened = false;
  const std::string file = read_head(ctx.paths.window_state_file, 2 * kWindowStateSize + 1, &opened);
  bool exact = false;
  const std::string bytes = exact_record(file, kWindowStateSize, &exact);
  if (opened && exact) std::memcpy(record.bytes.data(), bytes.data(), kWindowStateSize);
  ctx.timed_run.start_immediately = record.byte(R::kStartImmediately) != 0 ? 1 : 0;
  ctx.timed_run.repeat_count = ListSchedule::from_stored(record.int32(R::kRepeatCount));
  const int32_t interval = record.int32(R::kRepeatInterval);
  ctx.timed_run.repeat_interval = interval < kRepeatIntervalMin ? kRepeatIntervalMin : interval;
  return file_exists(ctx.paths.queue_file) && ctx.timed_run.repeat_count.is_pending();
}

namespace {

// What both programs change in the record: the address box's text (cut whole
// characters short to fit), the six kind boxes and the depth box's choice.
void store_address_kinds_and_depth(WindowStateRecord& record, const SessionFields& fields) {
  using R = WindowStateRecord;
  const std::string_view kept = cut_utf8(until_zero(fields.address), R::kLastAddressSize - 1);
  std::memset(record.bytes.data() + R::kLastAddress, 0, R::kLastAddressSize);
  std::memcpy(record.bytes.data() + R::kLastAddress, kept.data(), kept.size());
  for (std::size_t k = 0; k < fields.kinds.size(); ++k)
    record.set_int32(R::kKindBoxes + 4 * k, fields.kinds[k] ? 1 : 0);
  record.set_int32(R::kDepthChoice, fields.depth);
}

SessionFields fields_of(WindowPort& port) { return {port.address_text(), port.kind_boxes(), port.depth_index()}; }

}  // namespace

bool save_window_state(SettingsContext& ctx, WindowPort& port) {
  using R = WindowStateRecord;
  R& record = ctx.window_state;

  store_address_kinds_and_depth(record, fields_of(port));
  const WindowRect screen = port.screen_size();
  const WindowRect floating = port.floating_window_rect();
  if (on_screen(floating.left, floating.top, screen)) {
    record.set_int32(R::kFloatingLeft, floating.left);
    record.set_int32(R::kFloatingTop, floating.top);
  }
  const WindowRect main = port.main_window_rect();
  if (on_screen(main.left, main.top, screen) && main_size_ok(main.width, main.height)) {
    record.set_int32(R::kMainLeft, main.left);
    record.set_int32(R::kMainTop, main.top);
    record.set_int32(R::kMainWidth, main.width);
    record.set_int32(R::kMainHeight, main.height);
  }
  record.set_byte(R::kStartImmediately, ctx.timed_run.start_immediately);
  record.set_int32(R::kRepeatInterval, ctx.timed_run.repeat_interval);
  record.set_int32(R::kRepeatCount, ctx.timed_run.repeat_count.stored());

  return write_whole(ctx.paths.window_state_file, record.bytes.data(), record.bytes.size());
}

bool save_window_state_fields(SettingsContext& ctx, WindowPort& port, bool with_repeat_count) {
  return save_window_state_fields(ctx, fields_of(port), with_repeat_count);
}

bool save_window_state_fields(SettingsContext& ctx, const SessionFields& fields, bool with_repeat_count) {
  using R = WindowStateRecord;
  R record = ctx.window_state;
  bool opened = false;
  const std::string file = read_head(ctx.paths.window_state_file, 2 * kWindowStateSize + 1, &opened);
  bool exact = false;
  const std::string bytes = exact_record(file, kWindowStateSize, &exact);
  if (opened && exact) std::memcpy(record.bytes.data(), bytes.data(), kWindowStateSize);

  store_address_kinds_and_depth(record, fields);
  if (with_repeat_count) record.set_int32(R::kRepeatCount, ctx.timed_run.repeat_count.stored());

  ctx.window_state = record;
  return write_whole(ctx.paths.window_state_file, record.bytes.data(), record.bytes.size());
}

}  // namespace pagehaul
