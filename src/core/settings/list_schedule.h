#pragma once
// Where a batch or timed list run stands: no list pending, a list worked off
// until stopped, a number of timed runs still to come, or the last run started.
// The window-state record stores it as one int32 (-2, -1, n > 0, 0), and the
// type converts to and from that int so the record's bytes stay as they are.
// Held in ctx.timed_run; read and changed on the UI thread (the list timers and
// the completion step run there).
#include <cstdint>

namespace pagehaul {

class ListSchedule {
 public:
  // The stored form of each state.
  static constexpr int32_t kNonePending = -2;
  static constexpr int32_t kUnlimited = -1;
  static constexpr int32_t kLastRunStarted = 0;

  // Implicit both ways: the stored int as it is. from_stored() is the reading
  // of a record that may be damaged.
  constexpr ListSchedule(int32_t stored = kNonePending) : stored_(stored) {}
  constexpr operator int32_t() const { return stored_; }

  static constexpr ListSchedule none() { return ListSchedule(kNonePending); }
  static constexpr ListSchedule unlimited() { return ListSchedule(kUnlimited); }
  // n timed runs still to come; a count of 0 or less means unlimited.
  static constexpr ListSchedule runs(int32_t n) { return n > 0 ? ListSchedule(n) : unlimited(); }
  // A stored value below kNonePending, which no run writes, reads as none.
  static constexpr ListSchedule from_stored(int32_t stored) {
    return stored < kNonePending ? none() : ListSchedule(stored);
  }

  constexpr int32_t stored() const { return stored_; }
  constexpr bool is_none() const { return stored_ == kNonePending; }
  constexpr bool is_unlimited() const { return stored_ == kUnlimited; }
  constexpr bool is_last_run() const { return stored_ == kLastRunStarted; }
  // A list waits for the list timer: every state but none, the last run
  // started included.
  constexpr bool is_pending() const { return stored_ >= kUnlimited; }
  // The runs still to come after the one under way; 0 unless counted.
  constexpr int32_t runs_left() const { return stored_ > 0 ? stored_ : 0; }
  // Neither a further run nor an unlimited list is to come: the queue file may go.
  constexpr bool no_runs_to_come() const { return is_last_run() || is_none(); }

  // A counted run begins: one run fewer to come (from one, the last has started).
  constexpr void count_run() { --stored_; }
  // A batch worked off once: its unlimited list ends with this run.
  constexpr void end_batch() {
    if (is_unlimited()) stored_ = kLastRunStarted;
  }
  // The session of the last run has ended: nothing is pending any more.
  constexpr void close_after_last_run() {
    if (is_last_run()) stored_ = kNonePending;
  }

 private:
  int32_t stored_;
};

}  // namespace pagehaul
