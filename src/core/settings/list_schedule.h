#pragma once
// Where a batch or timed list run stands: no list pending, a list worked off
// until stopped, a number of timed runs still to come, or the last run started.
// The window-state record stores it as one int32 (-2, -1, n > 0, 0), and the
// type converts to and from that int so the record's bytes stay as they are.
// Held in ctx.timed_run. The list timers change it on the UI thread while the
// session's driver at the end of a run's last page reads and closes it on an engine thread:
// each operation is one atomic step.
#include <atomic>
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
  ListSchedule(int32_t stored = kNonePending) : stored_(stored) {}
  ListSchedule(const ListSchedule& other) : stored_(other.stored()) {}
  ListSchedule& operator=(const ListSchedule& other) {
    stored_.store(other.stored());
    return *this;
  }
  operator int32_t() const { return stored(); }

  static ListSchedule none() { return ListSchedule(kNonePending); }
  static ListSchedule unlimited() { return ListSchedule(kUnlimited); }
  // n timed runs still to come; a count of 0 or less means unlimited.
  static ListSchedule runs(int32_t n) { return n > 0 ? ListSchedule(n) : unlimited(); }
  // A stored value below kNonePending, which no run writes, reads as none.
  static ListSchedule from_stored(int32_t stored) { return stored < kNonePending ? none() : ListSchedule(stored); }

  int32_t stored() const { return stored_.load(); }
  bool is_none() const { return stored() == kNonePending; }
  bool is_unlimited() const { return stored() == kUnlimited; }
  bool is_last_run() const { return stored() == kLastRunStarted; }
  // A list waits for the list timer: every state but none, the last run
  // started included.
  bool is_pending() const { return stored() >= kUnlimited; }
  // The runs still to come after the one under way; 0 unless counted.
  int32_t runs_left() const {
    const int32_t stored = this->stored();
    return stored > 0 ? stored : 0;
  }
  // Neither a further run nor an unlimited list is to come: the queue file may go.
  bool no_runs_to_come() const {
    const int32_t stored = this->stored();
    return stored == kLastRunStarted || stored == kNonePending;
  }

  // A counted run begins: one run fewer to come (from one, the last has started).
  // From the last run started (a program stopped during it, resuming), the last
  // run begins once more and the count stays: counting on would read unlimited.
  void count_run() {
    int32_t runs = stored();
    while (runs > 0 && !stored_.compare_exchange_weak(runs, runs - 1)) {
    }
  }
  // A batch worked off once: its unlimited list ends with this run.
  void end_batch() {
    int32_t unlimited = kUnlimited;
    stored_.compare_exchange_strong(unlimited, kLastRunStarted);
  }
  // The session of the last run has ended: nothing is pending any more.
  void close_after_last_run() {
    int32_t last_run = kLastRunStarted;
    stored_.compare_exchange_strong(last_run, kNonePending);
  }

 private:
  std::atomic<int32_t> stored_;
};

}  // namespace pagehaul
