// Confirming a list without a front end: what is written and stored at each
// refusal, a queue that cannot be written, and the reading of the timed fields.
#include "settings/list_form.h"

#include <gtest/gtest.h>

namespace pagehaul {
namespace {

TEST(ListForm, ConfirmingStoresWhatEachStepReached) {
  struct Case {
    const char* name;
    ListKind kind;
    std::vector<std::string> addresses;
    const char *repeat, *days, *hours, *minutes;
    bool start_now;
    bool queue_writable;
    ListRefusal refusal;
    bool written;   // the writer was called
    int32_t count;  // the schedule's stored form afterwards
    int32_t interval;
    uint8_t start_immediately;
  };
  const std::vector<std::string> one = {"http://a.com/x"};
  const Case cases[] = {
      {"batch", ListKind::kBatch, one, "5", "1", "0", "0", false, true, ListRefusal::kNone, true, -1, 777, 0},
      {"empty batch", ListKind::kBatch, {}, "1", "0", "0", "1", true, true, ListRefusal::kEmptyList, false, -1, 777, 0},
      {"empty timed", ListKind::kTimed, {}, "1", "0", "0", "1", true, true, ListRefusal::kEmptyList, false, -1, 777, 0},
      {"unwritable batch", ListKind::kBatch, one, "1", "0", "0", "1", true, false, ListRefusal::kNone, true, -1, 777,
       0},
      {"unwritable timed", ListKind::kTimed, one, "4", "0", "2", "0", true, false, ListRefusal::kNone, true, 4, 7200,
       1},
      {"timed", ListKind::kTimed, one, "3", "0", "0", "5", false, true, ListRefusal::kNone, true, 3, 300, 0},
      {"no count", ListKind::kTimed, one, "0", "0", "0", "0", true, true, ListRefusal::kNone, true, -1, 60, 1},
      {"days", ListKind::kTimed, one, "2", "11", "99", "99", false, true, ListRefusal::kDaysOutOfRange, true, -1, 777,
       0},
      {"hours", ListKind::kTimed, one, "2", "10", "24", "99", true, true, ListRefusal::kHoursOutOfRange, true, -1, 777,
       1},
      {"minutes", ListKind::kTimed, one, "2", "", "", "60", true, true, ListRefusal::kMinutesOutOfRange, true, -1, 777,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimedRunValues timed;
    timed.repeat_count = ListSchedule::none();
    timed.repeat_interval = 777;
    timed.start_immediately = 0;
    ListForm form;
    form.kind = c.kind;
    form.addresses = c.addresses;
    form.repeat = c.repeat;
    form.days = c.days;
    form.hours = c.hours;
    form.minutes = c.minutes;
    form.start_now = c.start_now;
    std::vector<std::vector<std::string>> writes;
    const ListConfirmation confirmed = confirm_list(form, timed, [&](const std::vector<std::string>& addresses) {
      writes.push_back(addresses);
      return c.queue_writable;
    });
    EXPECT_EQ(confirmed.refusal, c.refusal);
    EXPECT_EQ(confirmed.queue_written, c.written && c.queue_writable);
    ASSERT_EQ(writes.size(), c.written ? 1u : 0u);
    if (c.written) {
      EXPECT_EQ(writes.front(), c.addresses);
    }
    EXPECT_EQ(timed.repeat_count.stored(), c.count);
    EXPECT_EQ(timed.repeat_interval, c.interval);
    EXPECT_EQ(timed.start_immediately, c.start_immediately);
  }
}

TEST(ListForm, TimedFieldsReadTheirLeadingDigits) {
  const std::pair<const char*, int32_t> cases[] = {
      {"", 0},    {"x1", 0}, {"12x3", 12}, {"007", 7}, {"1000000000", 1'000'000'000}, {"2147483647", 2147483647},
      {"1２", 1},  // a full-width digit ends the number
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_list_number(text), value) << text;
}

}  // namespace
}  // namespace pagehaul
