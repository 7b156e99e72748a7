#pragma once
// What confirming a batch or timed list means, for the address list dialog and
// the command line's --batch alike: the list is refused when it holds no
// address, is written as the new download queue, and a timed list's fields are
// checked and become the schedule, interval and start of ctx.timed_run. Once a
// list is confirmed the front end hands it to the session controller
// (batch_confirmed, or timed_confirmed after timed_prepare). UI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings_records.h"

namespace pagehaul {

inline constexpr char kEmptyList[] = "输入网址为空！";
inline constexpr char kDaysOutOfRange[] = "输入的时间有误！不要大于10天";
inline constexpr char kHoursOutOfRange[] = "输入的时间有误！小时应在0到23之间";
inline constexpr char kMinutesOutOfRange[] = "输入的时间有误！分钟应在0到59之间";

inline constexpr int32_t kListDaysMax = 10;
inline constexpr int32_t kListHoursMax = 23;
inline constexpr int32_t kListMinutesMax = 59;

enum class ListKind : uint8_t { kBatch = 0, kTimed = 1 };

struct ListForm {
  ListKind kind = ListKind::kBatch;
  // The addresses in queue order; empty when the list counts as empty.
  std::vector<std::string> addresses;
  // A timed list's fields as typed, read by their leading digits (none reads as
  // 0). The defaults are the fields a timed list opens with.
  std::string repeat = "1";  // runs; 0 is unlimited
  std::string days = "0";
  std::string hours = "0";
  std::string minutes = "1";
  bool start_now = true;
};

enum class ListRefusal : uint8_t { kNone, kEmptyList, kDaysOutOfRange, kHoursOutOfRange, kMinutesOutOfRange };

// The message the refusal shows; empty for kNone.
const char* refusal_text(ListRefusal refusal);

// Reads a timed field: the decimal number of its leading digits, 0 without any.
// A long run of digits stops growing once past a thousand million.
int32_t parse_list_number(const std::string& text);

// Writes the addresses as the new download queue; false when it could not.
using ListQueueWriter = std::function<bool(const std::vector<std::string>& addresses)>;

struct ListConfirmation {
  ListRefusal refusal = ListRefusal::kNone;  // anything but kNone keeps the list open
  bool queue_written = false;
};

// Confirms the form into `timed`, in this order:
//  1. the schedule becomes unlimited, which a batch keeps and a refused list is
//     left with;
//  2. a list without addresses is refused, and nothing is written;
//  3. the queue is written (a failure is answered in queue_written, not refused);
//  4. a timed list takes "立即开始", then its fields are checked, days first, then
//     hours, then minutes (a refusal leaves the queue written and the interval as
//     it was), then its run count (0: unlimited) and its interval (at least a
//     minute) are stored.
ListConfirmation confirm_list(const ListForm& form, TimedRunValues& timed, const ListQueueWriter& write_queue);

}  // namespace pagehaul
