/*
 * Turns the typed fields of an address list into a schedule, or into a reason to refuse it.
 * confirm_list hands the addresses to the queue writer before it checks the times, so a list
 * refused for its times has already been passed on. The outcome goes back in two places, the
 * returned confirmation and the caller's TimedRunValues.
 */
#include "settings/list_form.h"

#include <algorithm>

#include "settings/settings_store.h"

namespace pagehaul {

const char* refusal_text(ListRefusal refusal) {
  switch (refusal) {
    case ListRefusal::kEmptyList:
      return kEmptyList;
    case ListRefusal::kDaysOutOfRange:
      return kDaysOutOfRange;
    case ListRefusal::kHoursOutOfRange:
      return kHoursOutOfRange;
    case ListRefusal::kMinutesOutOfRange:
      return kMinutesOutOfRange;
    case ListRefusal::kNone:
      break;
  }
  return "";
}

int32_t parse_list_number(const std::string& text) {
  int64_t value = 0;
  for (char c : text) {
    // "12x" gives 12, and "-5" gives 0 because the sign already ends the number.
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > 1'000'000'000) break;
  }
  return static_cast<int32_t>(value);
}

ListConfirmation confirm_list(const ListForm& form, TimedRunValues& timed, const ListQueueWriter& write_queue) {
  ListConfirmation result;
  timed.repeat_count = ListSchedule::unlimited();
  if (form.addresses.empty()) {
    result.refusal = ListRefusal::kEmptyList;
    return result;
  }
  result.queue_written = write_queue(form.addresses);
  // A batch ends here, leaving the stored interval and start flag alone.
  if (form.kind != ListKind::kTimed) return result;

  timed.start_immediately = form.start_now ? 1 : 0;
  const int32_t days = parse_list_number(form.days);
  const int32_t hours = parse_list_number(form.hours);
  const int32_t minutes = parse_list_number(form.minutes);
  // The first field over its limit decides: 11 days with 70 minutes reports the days.
  result.refusal = days > kListDaysMax         ? ListRefusal::kDaysOutOfRange
                   : hours > kListHoursMax     ? ListRefusal::kHoursOutOfRange
                   : minutes > kListMinutesMax ? ListRefusal::kMinutesOutOfRange
                                               : ListRefusal::kNone;
  if (result.refusal != ListRefusal::kNone) return result;
  timed.repeat_count = ListSchedule::runs(parse_list_number(form.repeat));
  // 1 hour and 30 minutes give 5400 seconds; all zeros are raised to the minimum.
  timed.repeat_interval = std::max(days * 86400 + hours * 3600 + minutes * 60, kRepeatIntervalMin);
  return result;
}

}  // namespace pagehaul
