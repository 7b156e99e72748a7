// setting.kbv and the flag bytes of filter.kbv and allow.kbv as the settings
// loader reads them. Input: setting.kbv, then (after a zero byte) the two list
// heads, one byte each pair. Every effective value must come out in range.
#include <string>

#include "fuzz_support.h"
#include "settings/settings_store.h"

using namespace pagehaul;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static auto ctx = fuzz::make_context();
  const auto halves = fuzz::split_input(data, size);
  fuzz::write_bytes(ctx->paths.settings_file, halves.first);
  const std::string& lists = halves.second;
  fuzz::write_bytes(ctx->paths.blocked_list_file, lists.substr(0, lists.size() / 2));
  fuzz::write_bytes(ctx->paths.allowed_list_file, lists.substr(lists.size() / 2));

  apply_settings(*ctx, ctx->engine.settings);
  const SettingsRecord& r = ctx->settings_record;
  for (auto at : {SettingsRecord::kBlockedOn, SettingsRecord::kBlockedIgnoreCase, SettingsRecord::kAllowedOn,
                  SettingsRecord::kAllowedIgnoreCase})
    fuzz::check(r.byte(at) <= 1, "list flags are 0 or 1");
  const EffectiveSettings& s = ctx->engine.settings;
  fuzz::check(s.thread_count >= 1 && s.thread_count <= 7, "thread count 1..7");
  for (int32_t v : {s.picture_max_kb, s.picture_min_kb, s.audio_max_mb, s.audio_min_mb, s.video_max_mb, s.video_min_mb})
    fuzz::check(v >= 0 && v <= 999, "limits 0..999");
  const std::string root = s.save_root.str();
  fuzz::check(!root.empty() && root[0] == '/', "the save root is absolute");

  // What is loaded is saved back and loaded again unchanged.
  const SettingsRecord first = ctx->settings_record;
  fuzz::check(save_settings(*ctx, first), "setting.kbv is written");
  load_settings(*ctx);
  for (std::size_t i = 0; i < kSettingsRecordSize; ++i)
    if (i < SettingsRecord::kBlockedOn || i > SettingsRecord::kAllowedIgnoreCase)
      fuzz::check(ctx->settings_record.bytes[i] == first.bytes[i], "the record survives a save and a load");
  return 0;
}
