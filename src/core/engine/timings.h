#pragma once
// Every fixed wait of the engine and the session, in one place, with the value it
// has always had. The front ends use the defaults; tests may build a context with shorter ones.
#include <chrono>

namespace pagehaul {

using Millis = std::chrono::milliseconds;

// Prompt timing wakes every wait the moment its event happens (a free slot, the
// end of a page's work) and leaves out the fixed pauses; classic timing keeps
// every fixed wait as it was. The time-outs are the same in both.
enum class TimingMode { kPrompt, kClassic };

struct Timings {
  // Watchdog: a network call blocked this long is ended (whole seconds).
  int network_timeout_seconds = 16;
  Millis watchdog_period{1000};
  Millis watchdog_repoll_1{130};
  Millis watchdog_repoll_2{250};
  Millis watchdog_repoll_3{370};
  // Pause between the end of a page's work and the session's next step.
  Millis watchdog_finish_pause{1000};
  // Text and link threads wait this long for their start signal.
  Millis start_signal_wait{10000};
  // Slot claim poll of the link thread and the resource dispatcher.
  Millis slot_poll{100};
  // Wait before a queued page is begun.
  Millis starter_try_wait{100};
  // Pause once a session has seen a stop.
  Millis stop_pause{600};
  // Filtered queued page: pause before the next one is taken.
  Millis filtered_pause{1000};
  // Main window timers: the list timer's first tick, and one second of the
  // timed-run clock (the list timer then runs at the repeat interval in these
  // seconds, the repeat timer counts them down).
  Millis list_timer_period{500};
  Millis timed_run_second{1000};
  // Pause after the list dialog was confirmed, before the run starts.
  Millis after_list_dialog{200};
  Millis floating_indicator_period{360};
  // After a stop, transfers already under way may finish this long before they
  // are cancelled (no new one starts meanwhile).
  Millis stop_grace{2000};
};

// The points of a session's loop where classic timing pauses, each with its
// value above; prompt timing pauses at none of them.
enum class ClassicPause {
  kAfterPageWork,      // watchdog_finish_pause: between a page's end and the next step
  kBeforeNextPage,     // starter_try_wait: before a queued page is begun
  kAfterFilteredPage,  // filtered_pause: after a queued page the lists refused
  kAfterStop,          // stop_pause: once the session has seen a stop
};
inline Millis classic_pause(const Timings& t, ClassicPause point) {
  switch (point) {
    case ClassicPause::kAfterPageWork:
      return t.watchdog_finish_pause;
    case ClassicPause::kBeforeNextPage:
      return t.starter_try_wait;
    case ClassicPause::kAfterFilteredPage:
      return t.filtered_pause;
    case ClassicPause::kAfterStop:
      return t.stop_pause;
  }
  return Millis(0);
}

}  // namespace pagehaul
