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
  if (waker_) waker_();
  cv_.notify_all();
}

bool StopToken::sleep_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, duration, [this] { return stop_requested(); });
}

void StopToken::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

StopToken& current_stop_token() {
  return tls_current_token ? *tls_current_token : never_stopped();
}

void EngineThread::wait_ended() {
  if (is_current()) return;
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return ended(); });
}

void EngineThread::mark_ended() {
  {
    std::lock_guard lock(mutex_);
    ended_.store(true, std::memory_order_release);
  }
  cv_.notify_all();
}

ThreadRegistry::~ThreadRegistry() {
  {
    std::lock_guard lock(mutex_);
    for (auto& t : threads_) t->request_stop();
  }
  join_all();
}

ThreadPtr ThreadRegistry::start(std::function<void()> body, std::function<void()> after_end) {
  auto thread = std::make_shared<EngineThread>();
  std::lock_guard lock(mutex_);
  reap_locked();
  try {
    // The body runs only after the handle exists, so it may look itself up.
    thread->thread_ = std::thread([thread, body = std::move(body), after_end = std::move(after_end)]() mutable {
      thread->id_.store(std::this_thread::get_id());
      tls_current_token = &thread->token_;
      body();
      tls_current_token = nullptr;
      body = nullptr;  // release what the body captured before the end is seen
      thread->mark_ended();
      if (after_end) after_end();
    });
  } catch (const std::system_error&) {
    return nullptr;
  }
  threads_.push_back(thread);
  return thread;
}

void ThreadRegistry::reap_locked() {
  const auto self = std::this_thread::get_id();
  for (auto it = threads_.begin(); it != threads_.end();) {
    auto& t = *it;
    if (t->ended() && t->thread_.get_id() != self) {
      if (t->thread_.joinable()) t->thread_.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

void ThreadRegistry::join_all() {
  const auto self = std::this_thread::get_id();
  for (;;) {
    std::vector<ThreadPtr> pending;
    {
      std::lock_guard lock(mutex_);
      reap_locked();
      for (auto& t : threads_)
        if (t->thread_.get_id() != self) pending.push_back(t);
    }
    if (pending.empty()) return;
    for (auto& t : pending) t->wait_ended();
  }
}

std::size_t ThreadRegistry::live_count() {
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
