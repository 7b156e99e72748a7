/*
 * One mutex guards the count, the running total of ends and the wake flag; changes that can end a
 * wait notify the shared condition variable.
 */
#include "engine/work_count.h"

namespace pagehaul {

void WorkCount::raise() {
  std::lock_guard lock(mutex_);
  ++count_;
}

void WorkCount::lower() {
  {
    std::lock_guard lock(mutex_);
    if (count_ > 0) --count_;
    ++ends_;
  }
  cv_.notify_all();
}

int WorkCount::value() const {
  std::lock_guard lock(mutex_);
  return count_;
}

uint64_t WorkCount::ends() const {
  std::lock_guard lock(mutex_);
  return ends_;
}

bool WorkCount::wait_idle(Millis max) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, max, [this] { return count_ == 0 || woken_; });
  woken_ = false;
  return count_ == 0;
}

void WorkCount::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_all();
}

void WorkCount::wait_end_after(uint64_t seen, Millis max) {
  std::unique_lock lock(mutex_);
  // An end between the caller's reading and this wait already differs from seen, so it returns at
  // once.
  cv_.wait_for(lock, max, [this, seen] { return ends_ != seen; });
}

ThreadPtr start_counted(ThreadRegistry& threads, WorkCount& work, std::function<void()> body) {
  // Raised first, since a quick thread may end before start returns: its lower would stop at 0 and
  // a later raise would leave 1 for good.
  work.raise();
  ThreadPtr thread = threads.start(std::move(body), [&work] { work.lower(); });
  if (!thread) work.lower();
  return thread;
}

}  // namespace pagehaul
