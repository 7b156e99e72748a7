#pragma once
// The engine work of a page that has not ended yet: raised before each engine
// thread of a page is created (page, text and link threads, workers,
// dispatchers), lowered once that thread has ended. Waiting on it is how prompt
// timing learns, the moment it happens, that a slot is free or that a page's
// work is over; a thread that starts another raises the count before it ends,
// so the count never passes through zero while work is handed over.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "engine/engine_thread.h"
#include "engine/timings.h"

namespace pagehaul {

class WorkCount {
 public:
  void raise();
  // Called on the ending thread, after it counts as ended.
  void lower();
  int value() const;
  // How many pieces of work have ended so far (a clock for wait_end_after).
  uint64_t ends() const;
  // Waits at most max for the count to reach zero, or until wake(); true when it is zero.
  bool wait_idle(Millis max);
  // Ends a wait_idle under way (or the next one) early: a stop to look at.
  void wake();
  // Waits at most max until a piece of work ends after the `seen` reading of ends().
  void wait_end_after(uint64_t seen, Millis max);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
  uint64_t ends_ = 0;
  bool woken_ = false;
};

// Starts an engine thread of the current page, counted in work. Answers nullptr
// (and counts nothing) when the thread cannot be created.
ThreadPtr start_counted(ThreadRegistry& threads, WorkCount& work, std::function<void()> body);

}  // namespace pagehaul
