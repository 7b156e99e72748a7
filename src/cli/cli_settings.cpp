/*
 * Shows the stored settings and changes them from KEY=VALUE pairs. A change loads the record,
 * turns it into a form, applies the pairs to that form and checks the result as a whole; only then
 * is anything written. Timing and layout bypass the form, because each has its own file in the
 * data folder. The table of limit keys drives parsing, printing and the check of minimum against
 * maximum alike.
 */
#include "cli_settings.h"

#include <array>
#include <filesystem>
#include <optional>

#include "control/context.h"
#include "settings/save_layout.h"
#include "settings/settings_form.h"
#include "settings/settings_store.h"
#include "settings/timing_choice.h"

namespace pagehaul::cli {

namespace {

using L = SettingsForm::Limit;

// Ties a key on the command line to its slot in form.limits; the unit is only for display.
struct LimitKey {
  const char* key;
  L limit;
  const char* unit;
};
// The order matters: set_settings takes the entries two by two, a minimum followed by its maximum.
// A new pair has to keep that pattern.
constexpr std::array<LimitKey, 6> kLimitKeys = {{
    {"picture-min", L::kPictureMin, "kb"},
    {"picture-max", L::kPictureMax, "kb"},
    {"audio-min", L::kAudioMin, "mb"},
    {"audio-max", L::kAudioMax, "mb"},
    {"video-min", L::kVideoMin, "mb"},
    {"video-max", L::kVideoMax, "mb"},
}};

// Takes digits only, so a sign or a space is refused, while "007" is 7. Three digits at most keep
// the value below 1000, so it cannot overflow. out is written only on success.
bool parse_number(const std::string& text, int min, int max, int& out) {
  if (text.empty() || text.size() > 3) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < min || value > max) return false;
  out = value;
  return true;
}

// Checks one value and puts it into the form; nothing reaches the disk here. On false, error holds
// the reason and the caller drops the form.
bool apply_change(SettingsForm& form, const std::string& key, const std::string& value, std::string& error) {
  if (key == "save-root") {
    // A relative folder is taken from where the command runs, once: stored
    // relative it would move with every later working folder.
    std::error_code ec;
    // An empty value stays empty instead of being made absolute; it clears the stored root.
    const std::string root = value.empty() ? value : std::filesystem::absolute(value, ec).lexically_normal().string();
    // Measured after the path is made absolute, since that is what gets stored: a 20-byte name
    // given in a 250-byte folder comes to 271 bytes and is refused.
    if (root.size() > 259) {
      error = "save-root holds at most 259 bytes";
      return false;
    }
    form.save_root = root;
  } else if (key == "save-mode") {
    if (value != "site" && value != "kind") {
      error = "save-mode is 'site' or 'kind'";
      return false;
    }
    form.save_by_kind = value == "kind";
  } else if (key == "threads") {
    if (!parse_number(value, 1, 7, form.thread_count)) {
      error = "threads is a number from 1 to 7";
      return false;
    }
  } else if (key == "close") {
    if (value != "exit" && value != "tray") {
      error = "close is 'exit' or 'tray'";
      return false;
    }
    form.close_to_tray = value == "tray";
  } else if (key == "picture-name" || key == "text-name") {
    (key == "picture-name" ? form.picture_name : form.text_name) = value.substr(0, 63);
  } else {
    // A known key returns from inside the loop, so getting past it means that no key matched.
    for (const auto& k : kLimitKeys) {
      if (key != k.key) continue;
      int v = 0;
      if (!parse_number(value, 0, 999, v)) {
        error = key + " is a number from 0 to 999 (0 = no limit)";
        return false;
      }
      form.limits[k.limit] = v;
      return true;
    }
    error = "unknown setting '" + key + "'";
    return false;
  }
  return true;
}

// Anything outside 1 to 999, 0 included, reads as no limit; print_settings leaves out the unit by
// the same test.
std::string limit_text(int32_t value) { return value >= 1 && value <= 999 ? std::to_string(value) : kNoLimitText; }

}  // namespace

void print_settings(Context& ctx, std::ostream& out) {
  load_settings(ctx);
  const SettingsForm form = form_from_record(ctx.settings_record);
  out << "save-root     " << (form.save_root.empty() ? "(none: the current folder)" : form.save_root) << "\n"
      << "save-mode     "
      << (form.save_by_kind ? "kind  按资源类型保存(可能覆盖同名文件)" : "site  按网站名称保存（推荐）") << "\n"
      << "threads       " << form.thread_count << "\n"
      << "close         " << (form.close_to_tray ? "tray  最小化到托盘区" : "exit  退出程序") << "\n";
  for (const auto& k : kLimitKeys) {
    std::string name = k.key;
    // Pads to the 14 columns of the fixed labels. A key longer than that would be cut.
    name.resize(14, ' ');
    out << name << limit_text(form.limits[k.limit])
        << (form.limits[k.limit] >= 1 && form.limits[k.limit] <= 999 ? std::string(" ") + k.unit : "") << "\n";
  }
  out << "picture-name  " << form.picture_name << "\n"
      << "text-name     " << form.text_name << "\n"
      << "timing        " << timing_mode_name(load_timing_mode(ctx.paths.data_folder)) << "\n"
      << "layout        " << save_layout_name(load_save_layout(ctx.paths.data_folder)) << "\n";
}

bool set_settings(Context& ctx, const std::vector<std::pair<std::string, std::string>>& changes, std::string& error) {
  load_settings(ctx);
  SettingsForm form = form_from_record(ctx.settings_record);
  // The timing lives in timing.ini beside setting.kbv, whose layout never changes.
  std::optional<TimingMode> timing;
  // So does the layout of the saved copy, in layout.ini.
  std::optional<SaveLayout> layout;
  // Pairs apply in the order given, so of threads=2 and threads=5 the 5 stays. A bad value refuses
  // the whole call, even if a later pair sets the same key again.
  for (const auto& [key, value] : changes) {
    if (key == "layout") {
      // Stays empty when no layout key is given, and the layout file is then left alone.
      layout = parse_save_layout(value);
      if (!layout) {
        error = "layout takes 'kinds' or 'site', not '" + value + "'";
        return false;
      }
      continue;
    }
    if (key == "timing") {
      timing = parse_timing_mode(value);
      if (!timing) {
        error = "timing takes 'prompt' or 'classic', not '" + value + "'";
        return false;
      }
      continue;
    }
    if (!apply_change(form, key, value, error)) return false;
  }
  // No key sets this switch: it follows from the values, on as soon as one limit is not 0.
  form.limits_on = false;
  for (int32_t v : form.limits) form.limits_on = form.limits_on || v != 0;
  // The dialog's own text ("最大值应小于最小值！") says the opposite of the
  // rule on a command line: say which pair is wrong instead.
  for (std::size_t i = 0; i + 1 < kLimitKeys.size(); i += 2) {
    const int32_t min = form.limits[kLimitKeys[i].limit];
    const int32_t max = form.limits[kLimitKeys[i + 1].limit];
    // A maximum of 0 is no limit, so it goes with any minimum, and equal values pass. The form
    // already holds the stored values, so picture-min=500 alone is refused when the stored maximum
    // is 200.
    if (max > 0 && min > max) {
      error = std::string(kLimitKeys[i + 1].key) + " (" + std::to_string(max) + ") must not be smaller than " +
              kLimitKeys[i].key + " (" + std::to_string(min) + ")";
      return false;
    }
  }
  if (auto refused = validate_form(form)) {
    error = *refused;
    return false;
  }
  // Starts from a copy of the stored record, so bytes that store_form leaves alone keep their
  // values.
  SettingsRecord record = ctx.settings_record;
  store_form(form, record);
  if (!save_settings(ctx, record)) {
    error = "cannot write " + ctx.paths.settings_file;
    return false;
  }
  if (layout && !store_save_layout(ctx.paths.data_folder, *layout)) {
    error = "cannot write " + layout_file_path(ctx.paths.data_folder);
    return false;
  }
  if (timing && !store_timing_mode(ctx.paths.data_folder, *timing)) {
    error = "cannot write " + timing_file_path(ctx.paths.data_folder);
    return false;
  }
  return true;
}

}  // namespace pagehaul::cli
