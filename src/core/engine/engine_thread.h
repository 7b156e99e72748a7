#pragma once
// Engine threads: plain threads that report nothing back. "Has it ended?" is an
// atomic flag, a stop request is a flag plus a wake-up of the network call in
// progress, and every thread is waited for by the registry that started it.
//
// A session starts some ten engine threads a page and one per fetched file. The
// system threads that carry them are kept and reused: creating one and returning
// its stack at its end (a TLB shoot-down on every core) cost a documentation site
// more CPU than its transfers. Each engine thread still starts at once: it takes
// an idle carrier or a new one, never waits for a busy one.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pagehaul {

// Cooperative stop of one engine thread.
class StopToken {
 public:
  // Called on any thread. Marks the thread to stop and wakes its network call.
  void request_stop();
  bool stop_requested() const { return stop_.load(std::memory_order_acquire); }
  // Called on the owning thread around a blocking network call: the waker makes
  // that call return at once (e.g. curl_multi_wakeup). Empty clears it.
  void set_waker(std::function<void()> waker);
  // Sleeps for the duration or until a stop request; answers true when stopped.
  bool sleep_for(std::chrono::milliseconds duration);

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::function<void()> waker_;
};

// The token of the engine thread running the caller; on any other thread a token
// that nobody stops.
StopToken& current_stop_token();

class ThreadRegistry;

class EngineThread {
 public:
  bool ended() const { return ended_.load(std::memory_order_acquire); }
  void request_stop() { token_.request_stop(); }
  StopToken& token() { return token_; }
  // Blocks until the thread has ended; answers at once when called on the thread itself.
  void wait_ended();
  bool is_current() const { return std::this_thread::get_id() == id_.load(); }

 private:
  friend class ThreadRegistry;
  void mark_ended();
  // Its after-end step has run too: nothing of it runs any more.
  void mark_released();
  bool released() const { return released_.load(std::memory_order_acquire); }
  void wait_released();

  StopToken token_;
  std::atomic<bool> ended_{false};
  std::atomic<bool> released_{false};
  std::atomic<std::thread::id> id_{};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::function<void()> body_;
  std::function<void()> after_end_;
};

using ThreadPtr = std::shared_ptr<EngineThread>;

// Starts engine threads and waits for them. Ended threads are let go on the next
// start, all of them waited for on join_all() (never the caller's own thread); the
// carriers are joined when the registry goes.
class ThreadRegistry {
 public:
  ThreadRegistry() = default;
  ThreadRegistry(const ThreadRegistry&) = delete;
  ThreadRegistry& operator=(const ThreadRegistry&) = delete;
  ~ThreadRegistry();

  // Answers nullptr when the system cannot create a thread. after_end, when given,
  // runs on the thread once it counts as ended (after ended() turns true).
  ThreadPtr start(std::function<void()> body, std::function<void()> after_end = {});
  // Stops nothing: waits until every thread but the caller's own has wholly ended.
  void join_all();
  std::size_t live_count();

 private:
  void reap_locked();
  void carry(ThreadPtr first);  // a carrier's loop, on the carrier
  static void run(EngineThread& thread);

  std::mutex mutex_;
  std::vector<ThreadPtr> threads_;
  // Carriers: the system threads, the engine threads handed to idle ones, how
  // many wait for one, and the end of the registry.
  std::vector<std::thread> carriers_;
  std::vector<ThreadPtr> handed_;
  std::size_t idle_ = 0;
  bool closing_ = false;
  std::condition_variable carrier_cv_;
};

// A thread handle as the engine's records hold it: empty, or naming a thread that
// may have ended. Safe to read and write from several threads.
class ThreadHandle {
 public:
  void set(ThreadPtr thread);
  void clear();
  ThreadPtr get() const;
  bool present() const { return get() != nullptr; }
  // A thread runs when its handle is present and it has not ended.
  bool running() const;
  void request_stop() const;
  // Waits until the named thread (if any) has ended.
  void wait_ended() const;

 private:
  mutable std::mutex mutex_;
  ThreadPtr thread_;
};

}  // namespace pagehaul
