#pragma once
// The values the settings dialog edits, taken from the settings record and put
// back into it, with the dialog's one check. The Qt dialog and the command line
// both go through here.
#include <array>
#include <optional>
#include <string>

#include "settings/settings_records.h"

namespace pagehaul {

inline constexpr char kMaxBelowMin[] = "最大值应小于最小值！";
inline constexpr char kNoLimitText[] = "不限";

struct SettingsForm {
  enum Limit { kPictureMin, kPictureMax, kAudioMin, kAudioMax, kVideoMin, kVideoMax };

  bool save_by_kind = false;
  int thread_count = 7;  // 1..7
  bool close_to_tray = false;
  bool limits_on = false;           // "限制"
  std::array<int32_t, 6> limits{};  // in Limit order; 0 = none
  std::string picture_name;
  std::string text_name;
  std::string save_root;
};

// The dialog's opening values: thread count outside 1..7 shows 7, sizes
// decoded without range correction; "限制" is ticked unless all six are 0.
SettingsForm form_from_record(const SettingsRecord& record);

// Reads a size edit the dialog's way: the decimal number of its leading digits,
// 0 when there are none ("不限").
int32_t parse_limit_text(const std::string& text);

// "最大值应小于最小值！" when a maximum above 0 is below its minimum.
std::optional<std::string> validate_form(const SettingsForm& form);

// Writes the form into the record (limits stored as 0 when "限制" is off; the
// names cut to 63 bytes and the save root to 259). The list flags stay.
void store_form(const SettingsForm& form, SettingsRecord& record);

}  // namespace pagehaul
