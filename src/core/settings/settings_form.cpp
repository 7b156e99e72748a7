/*
 * Translates between the raw bytes of the settings record and the values a user edits.
 * form_from_record fills a form, validate_form checks its size limits, and store_form writes it
 * back; store_form does not run the check itself, so a caller has to do that first. Both
 * directions walk the same offset table, which ties each place in the limits array to its bytes.
 */
#include "settings/settings_form.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace pagehaul {

namespace {

using Offset = SettingsRecord::Offset;
// Must follow the order of SettingsForm::Limit, since the index into limits is also the index
// here. The record itself orders them differently, with the maxima first and video before audio.
constexpr std::array<Offset, 6> kLimitOffsets = {SettingsRecord::kPictureMin, SettingsRecord::kPictureMax,
                                                 SettingsRecord::kAudioMin,   SettingsRecord::kAudioMax,
                                                 SettingsRecord::kVideoMin,   SettingsRecord::kVideoMax};

std::string text_field(const SettingsRecord& record, Offset at, std::size_t size) {
  const char* text = record.text(at);
  // The bounded length keeps the read inside the field when a record has no terminating zero
  // there.
  return std::string(text, strnlen(text, size));
}

void store_text(SettingsRecord& record, Offset at, std::size_t size, const std::string& text) {
  // Clearing the whole field first removes the tail of a longer old text, and copying at most size
  // - 1 bytes leaves a terminating zero.
  std::memset(record.bytes.data() + at, 0, size);
  std::memcpy(record.bytes.data() + at, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

SettingsForm form_from_record(const SettingsRecord& record) {
  SettingsForm form;
  form.save_by_kind = record.byte(SettingsRecord::kSaveMode) == 1;
  const int threads = record.byte(SettingsRecord::kThreadCount);
  form.thread_count = threads >= 1 && threads <= 7 ? threads : 7;
  form.close_to_tray = record.byte(SettingsRecord::kCloseBehaviour) == 1;
  for (std::size_t i = 0; i < kLimitOffsets.size(); ++i) form.limits[i] = record.size_value(kLimitOffsets[i]);
  // The record has no byte for this switch; it is derived from the six limits, so a form stored
  // with the switch on and all limits 0 comes back with it off.
  form.limits_on = false;
  for (int32_t v : form.limits) form.limits_on = form.limits_on || v != 0;
  form.picture_name = text_field(record, SettingsRecord::kPictureDefaultName, SettingsRecord::kNameSize);
  form.text_name = text_field(record, SettingsRecord::kTextDefaultName, SettingsRecord::kNameSize);
  form.save_root = text_field(record, SettingsRecord::kSaveRoot, SettingsRecord::kSaveRootSize);
  return form;
}

int32_t parse_limit_text(const std::string& text) {
  int32_t value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    value = value * 10 + (c - '0');
    // The value before the last step is at most 1,000,000, so the result stays below 10,000,010
    // and fits an int32_t. "12a" gives 12 and "-5" gives 0.
    if (value > 1'000'000) break;  // the edits hold three characters; never overflow
  }
  return value;
}

std::optional<std::string> validate_form(const SettingsForm& form) {
  using L = SettingsForm::Limit;
  // A maximum of 0 means no upper limit, so minimum 5 with maximum 0 passes, as do equal values.
  const auto bad = [&](L min, L max) { return form.limits[max] > 0 && form.limits[min] > form.limits[max]; };
  if (form.limits_on &&
      (bad(L::kPictureMin, L::kPictureMax) || bad(L::kAudioMin, L::kAudioMax) || bad(L::kVideoMin, L::kVideoMax)))
    return std::string(kMaxBelowMin);
  return std::nullopt;
}

void store_form(const SettingsForm& form, SettingsRecord& record) {
  record.set_byte(SettingsRecord::kSaveMode, form.save_by_kind ? 1 : 0);
  record.set_byte(SettingsRecord::kThreadCount, static_cast<uint8_t>(form.thread_count));
  record.set_byte(SettingsRecord::kCloseBehaviour, form.close_to_tray ? 1 : 0);
  for (std::size_t i = 0; i < kLimitOffsets.size(); ++i) {
    const int32_t v = form.limits_on ? form.limits[i] : 0;
    // A value outside 0..999 is stored as 0, not cut to the nearest bound: 1000 becomes no limit.
    // 300 is stored as the bytes 1 and 45, since 1 * 255 + 45 = 300.
    record.set_size_value(kLimitOffsets[i], v >= 0 && v <= 999 ? v : 0);
  }
  store_text(record, SettingsRecord::kPictureDefaultName, SettingsRecord::kNameSize, form.picture_name);
  store_text(record, SettingsRecord::kTextDefaultName, SettingsRecord::kNameSize, form.text_name);
  store_text(record, SettingsRecord::kSaveRoot, SettingsRecord::kSaveRootSize, form.save_root);
}

}  // namespace pagehaul
