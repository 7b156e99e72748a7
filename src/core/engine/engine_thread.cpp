/*
 * Runs engine threads on reused system threads and lets others stop them and wait for them.
 * start() hands a body to an idle carrier or creates one; the carrier publishes the stop token,
 * runs the body, marks the thread ended, runs the after-end step and marks it released. Waiting on
 * a handle needs only the first mark, while the registry keeps a thread listed until the second.
 */
#include "engine/engine_thread.h"

#include <system_error>

namespace pagehaul {

namespace {
StopToken& never_stopped() {
  static thread_local StopToken token;
  return token;
}
thread_local StopToken* tls_current_token = nullptr;
}  // namespace

void StopToken::request_stop() {
  std::lock_guard lock(mutex_);
  stop_.store(true, std::memory_order_release);
  // Called under the mutex, so once set_waker() has returned, the previous waker is not running
  // and what it captured may go. A waker must therefore not call back into set_waker() or
  // sleep_for() of this token.
  if (waker_) waker_();
  cv_.notify_all();
}

bool StopToken::sleep_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // The predicate is tested before sleeping, so a stop requested earlier returns true at once.
  return cv_.wait_for(lock, duration, [this] { return stop_requested(); });
}

void StopToken::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

StopToken& current_stop_token() { return tls_current_token ? *tls_current_token : never_stopped(); }

void EngineThread::wait_ended() {
  // The flag is set only after the body returns, so a body waiting for itself would never finish.
  if (is_current()) return;
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return ended(); });
}

void EngineThread::mark_ended() {
  {
    // Setting the flag under the mutex keeps a waiter from missing the notify between its test and
    // its sleep.
    std::lock_guard lock(mutex_);
    ended_.store(true, std::memory_order_release);
  }
  cv_.notify_all();
}

void EngineThread::mark_released() {
  {
    std::lock_guard lock(mutex_);
    released_.store(true, std::memory_order_release);
  }
  cv_.notify_all();
}

void EngineThread::wait_released() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return released(); });
}

ThreadRegistry::~ThreadRegistry() {
  {
    std::lock_guard lock(mutex_);
    for (auto& t : threads_) t->request_stop();
  }
  join_all();
  std::vector<std::thread> carriers;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    // Swapped out so that the joins run without the lock, which carriers need to leave their wait.
    carriers.swap(carriers_);
  }
  carrier_cv_.notify_all();
  for (auto& carrier : carriers)
    if (carrier.get_id() != std::this_thread::get_id())
      carrier.join();
    else
      carrier.detach();
}

void ThreadRegistry::run(EngineThread& thread) {
  thread.id_.store(std::this_thread::get_id());
  tls_current_token = &thread.token_;
  thread.body_();
  tls_current_token = nullptr;
  thread.body_ = nullptr;  // release what the body captured before the end is seen
  thread.mark_ended();
  // The token is already unpublished here, so a sleep in this step is not cut short by a stop
  // request.
  if (thread.after_end_) thread.after_end_();
  thread.after_end_ = nullptr;
  thread.mark_released();
}

void ThreadRegistry::carry(ThreadPtr next) {
  for (;;) {
    run(*next);
    // Let go before waiting, or an idle carrier would keep its last thread object alive.
    next.reset();
    std::unique_lock lock(mutex_);
    ++idle_;
    carrier_cv_.wait(lock, [this] { return closing_ || !handed_.empty(); });
    --idle_;
    // Work already handed over is still run while closing; a carrier leaves only when none is
    // left.
    if (handed_.empty()) return;  // closing
    next = std::move(handed_.back());
    handed_.pop_back();
  }
}

ThreadPtr ThreadRegistry::start(std::function<void()> body, std::function<void()> after_end) {
  auto thread = std::make_shared<EngineThread>();
  thread->body_ = std::move(body);
  thread->after_end_ = std::move(after_end);
  std::unique_lock lock(mutex_);
  reap_locked();
  // The body runs only after the handle exists, so it may look itself up.
  if (idle_ > handed_.size()) {
    // A woken carrier counts in idle_ until it retakes the lock, so entries in handed_ are already
    // spoken for. With two idle and one handed, one carrier is free; with two handed, a new one is
    // made.
    handed_.push_back(thread);
    threads_.push_back(thread);
    lock.unlock();
    carrier_cv_.notify_one();
    return thread;
  }
  try {
    carriers_.emplace_back([this, thread] { carry(thread); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  // Still under the lock taken above, so join_all() cannot miss a body that is already running; a
  // failed creation leaves no entry.
  threads_.push_back(thread);
  return thread;
}

void ThreadRegistry::reap_locked() {
  std::erase_if(threads_, [](const ThreadPtr& t) { return t->released(); });
}

void ThreadRegistry::join_all() {
  const auto self = std::this_thread::get_id();
  // Repeated because a thread being waited for may have started others meanwhile.
  for (;;) {
    std::vector<ThreadPtr> pending;
    {
      std::lock_guard lock(mutex_);
      reap_locked();
      for (auto& t : threads_)
        if (t->id_.load() != self) pending.push_back(t);
    }
    if (pending.empty()) return;
    for (auto& t : pending) t->wait_released();
  }
}

std::size_t ThreadRegistry::live_count() {
  // An ended thread still finishing its after-end step is waited for, as a
  // join would: it is about to be let go, not alive.
  std::vector<ThreadPtr> finishing;
  {
    std::lock_guard lock(mutex_);
    for (auto& t : threads_)
      if (t->ended() && !t->released() && !t->is_current()) finishing.push_back(t);
  }
  for (auto& t : finishing) t->wait_released();
  std::lock_guard lock(mutex_);
  reap_locked();
  return threads_.size();
}

void ThreadHandle::set(ThreadPtr thread) {
  std::lock_guard lock(mutex_);
  thread_ = std::move(thread);
}

void ThreadHandle::clear() { set(nullptr); }

ThreadPtr ThreadHandle::get() const {
  // The copy keeps the thread object alive for the caller, so waiting or stopping happens outside
  // this lock even if the handle is cleared.
  std::lock_guard lock(mutex_);
  return thread_;
}

bool ThreadHandle::running() const {
  auto t = get();
  return t && !t->ended();
}

void ThreadHandle::request_stop() const {
  if (auto t = get()) t->request_stop();
}

void ThreadHandle::wait_ended() const {
  if (auto t = get()) t->wait_ended();
}

}  // namespace pagehaul
