/*
 * Checks how the settings form refuses a pair of limits, moves to and from the stored record, and
 * reads a typed limit. validate_form returns an error text or nothing. store_form writes the form
 * into a record that already exists, and form_from_record reads one back, so the round trip shows
 * what survives, what is cut and what is left alone.
 */
#include "settings/settings_form.h"

#include <gtest/gtest.h>

namespace pagehaul {
namespace {

using L = SettingsForm::Limit;

// A maximum is refused when it is not 0 and lies below its minimum, so 40 against 40 passes and 40
// against 50 does not.
TEST(SettingsForm, ChecksEachMaximumAgainstItsMinimum) {
  struct Case {
    L min, max;
    int32_t min_value, max_value;
    bool accepted;
  };
  const Case cases[] = {
      {L::kPictureMin, L::kPictureMax, 50, 0, true},  // 0 = no maximum
      {L::kPictureMin, L::kPictureMax, 50, 40, false}, {L::kPictureMin, L::kPictureMax, 40, 40, true},
      {L::kAudioMin, L::kAudioMax, 9, 8, false},       {L::kVideoMin, L::kVideoMax, 9, 8, false},
      {L::kVideoMin, L::kVideoMax, 8, 9, true},
  };
  for (const auto& c : cases) {
    SettingsForm form;
    form.limits_on = true;
    form.limits[c.min] = c.min_value;
    form.limits[c.max] = c.max_value;
    const auto error = validate_form(form);
    EXPECT_EQ(!error.has_value(), c.accepted) << c.min_value << " " << c.max_value;
    if (error) {
      EXPECT_EQ(*error, "最大值应小于最小值！");
    }
  }
}

TEST(SettingsForm, RoundTripsThroughTheRecordWithItsCuts) {
  SettingsRecord record;
  record.set_byte(SettingsRecord::kThreadCount, 0);  // opens as 7
  record.set_byte(SettingsRecord::kBlockedOn, 1);
  SettingsForm form = form_from_record(record);
  EXPECT_EQ(form.thread_count, 7);
  EXPECT_FALSE(form.limits_on);

  form.save_by_kind = true;
  form.thread_count = 3;
  form.close_to_tray = true;
  form.limits_on = true;
  form.limits[L::kPictureMax] = 999;
  form.limits[L::kAudioMin] = 255;
  form.picture_name = std::string(70, 'p');
  form.text_name = "正文";
  form.save_root = "/home/user/下载";
  store_form(form, record);

  // Raw indexes tie the test to the record's byte layout, so a moved field fails here even if both
  // conversions move with it.
  EXPECT_EQ(record.bytes[3], 3);  // 999 = 3 * 255 + 234
  EXPECT_EQ(record.bytes[4], 234);
  EXPECT_EQ(record.byte(SettingsRecord::kBlockedOn), 1);  // list flags stay
  const SettingsForm back = form_from_record(record);
  EXPECT_TRUE(back.save_by_kind);
  EXPECT_EQ(back.thread_count, 3);
  EXPECT_TRUE(back.close_to_tray);
  EXPECT_TRUE(back.limits_on);
  EXPECT_EQ(back.limits[L::kPictureMax], 999);
  EXPECT_EQ(back.limits[L::kAudioMin], 255);
  EXPECT_EQ(back.picture_name, std::string(63, 'p'));
  EXPECT_EQ(back.text_name, "正文");
  EXPECT_EQ(back.save_root, "/home/user/下载");

  form.limits_on = false;  // "限制" cleared stores every limit as 0
  store_form(form, record);
  EXPECT_FALSE(form_from_record(record).limits_on);
}

// A text without leading digits gives 0, the same value that means no maximum.
TEST(SettingsForm, ReadsLimitTextsByTheirLeadingDigits) {
  EXPECT_EQ(parse_limit_text("不限"), 0);
  EXPECT_EQ(parse_limit_text("12k"), 12);
  EXPECT_EQ(parse_limit_text(""), 0);
  EXPECT_EQ(parse_limit_text("999"), 999);
}

}  // namespace
}  // namespace pagehaul
