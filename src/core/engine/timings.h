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
  // Pause between the end of a page's work and the completion step.
  Millis watchdog_finish_pause{1000};
  // Text and link threads wait this long for their start signal.
  Millis start_signal_wait{10000};
  // Slot claim poll of the link thread and the resource dispatcher.
  Millis slot_poll{100};
  // Starter thread: wait before each of its ten tries.
  Millis starter_try_wait{100};
  // Stop command: pause after dropping the queue.
  Millis stop_pause{600};
  // Filtered queued page: pause before the completion step takes the next one.
  Millis filtered_pause{1000};
  // Main window timers: the list timer's first tick, and one second of the
  // timed-run clock (the list timer then runs at the repeat interval in these
  // seconds, the repeat timer counts them down).
  Millis list_timer_period{500};
  Millis timed_run_second{1000};
  // Pause after the list dialog was confirmed, before the run starts.
  Millis after_list_dialog{200};
  Millis floating_indicator_period{360};
};

}  // namespace pagehaul
