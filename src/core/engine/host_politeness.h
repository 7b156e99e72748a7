#pragma once
// The session's politeness towards the servers it fetches from: at most N
// transfers to one host at once, a wait between two requests to one host (one
// request at a time then, the next beginning the wait after the one before
// ended), a
// host's own "come back later" (Retry-After), and one rate limit for all the
// session's bodies. Shared by every engine thread of a session; each wait
// returns at once on a stop request of the calling engine thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>

namespace pagehaul {

struct HostManners {
  int connections_per_host = 0;  // 0 = no limit
  std::chrono::milliseconds wait{0};
  bool random_wait = false;
  int64_t limit_rate = 0;  // bytes per second, 0 = none
};

// Sleeps for d in steps of at most a second, moving the busy-since clock (if
// any, and not 0) to the current second at each step, so that a watchdog does
// not take a deliberate wait for a hung transfer. True when stopped.
bool polite_sleep(std::chrono::milliseconds d, std::atomic<int64_t>* busy_clock);

class HostPoliteness {
 public:
  void reset(const HostManners& manners);

  class Ticket {
   public:
    Ticket() = default;
    Ticket(HostPoliteness* owner, std::string host) : owner_(owner), host_(std::move(host)) {}
    Ticket(Ticket&& other) noexcept : owner_(other.owner_), host_(std::move(other.host_)) { other.owner_ = nullptr; }
    Ticket& operator=(Ticket&& other) noexcept;
    ~Ticket() { release(); }
    explicit operator bool() const { return owner_ != nullptr; }
    void release();

   private:
    HostPoliteness* owner_ = nullptr;
    std::string host_;
  };

  // Waits for a free connection to host and for the host's wait to pass, then
  // takes the connection until the ticket goes. An empty ticket when stopped.
  // Called on an engine thread.
  Ticket enter(const std::string& host, std::atomic<int64_t>* busy_clock);
  // The host asked for a pause (Retry-After): no request to it begins before then.
  void hold_off(const std::string& host, std::chrono::milliseconds d);
  // n body bytes arrived: sleeps as long as the session's rate limit asks.
  // True when stopped.
  bool pace(std::size_t n, std::atomic<int64_t>* busy_clock);

 private:
  struct Host {
    int active = 0;
    std::chrono::steady_clock::time_point next_start{};
  };
  void leave(const std::string& host);
  // The wait before a host's next request, random when asked. Under mutex_.
  std::chrono::milliseconds wait_locked();

  std::mutex mutex_;
  std::condition_variable cv_;
  HostManners manners_;
  std::map<std::string, Host> hosts_;
  std::mt19937 random_{std::random_device{}()};
  // The rate limit's clock: the moment the bytes counted so far are due.
  std::chrono::steady_clock::time_point rate_due_{};
};

}  // namespace pagehaul
