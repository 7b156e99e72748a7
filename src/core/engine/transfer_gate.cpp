/*
 * Counts transfers in and out under one mutex; callers wait on one condition variable until there
 * is room, their thread is asked to stop or the gate closes. Both entrances share enter, and the
 * Pass it returns calls leave when destroyed, which frees the place.
 */
#include "engine/transfer_gate.h"

#include <chrono>

#include "engine/engine_thread.h"

namespace pagehaul {

void TransferGate::set_capacity(int capacity) {
  {
    std::lock_guard lock(mutex_);
    // At 0 no transfer could ever enter, so anything below 1 counts as 1.
    capacity_ = capacity < 1 ? 1 : capacity;
  }
  cv_.notify_all();
}

TransferGate::Pass TransferGate::enter_for_page() { return enter(true); }
TransferGate::Pass TransferGate::enter_for_lookahead() { return enter(false); }

TransferGate::Pass TransferGate::enter(bool page) {
  const StopToken& token = current_stop_token();
  std::unique_lock lock(mutex_);
  // Counted before the wait, so a lookahead that wakes meanwhile sees this page and stays back.
  if (page) ++pages_waiting_;
  // A stop request does not signal this wait: it is seen within one slice.
  while (!token.stop_requested() && !closed_ && !(inside_ < capacity_ && (page || pages_waiting_ == 0)))
    cv_.wait_for(lock, std::chrono::milliseconds(50));
  if (page) --pages_waiting_;
  if (token.stop_requested() || closed_) {
    lock.unlock();
    cv_.notify_all();  // a lookahead held back for this waiter may go now
    return Pass();
  }
  ++inside_;
  // With capacity 3 and this page the second inside, a lookahead it held back has room now and
  // need not sleep out its slice.
  const bool lookahead_may_go = page && pages_waiting_ == 0 && inside_ < capacity_;
  lock.unlock();
  if (lookahead_may_go) cv_.notify_all();
  return Pass(this);
}

void TransferGate::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

void TransferGate::open() {
  std::lock_guard lock(mutex_);
  closed_ = false;
}

bool TransferGate::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

int TransferGate::pages_waiting() const {
  std::lock_guard lock(mutex_);
  return pages_waiting_;
}

void TransferGate::leave() {
  {
    std::lock_guard lock(mutex_);
    --inside_;
  }
  cv_.notify_all();
}

}  // namespace pagehaul
