/*
 * Holds an engine thread back until its request or its batch of body bytes fits the session's
 * manners. enter() takes a slot at a host and hands it out as a Ticket; releasing the ticket calls
 * leave(), which gives the slot back, may move the host's next start and wakes the waiting
 * threads. pace() spreads body bytes over time with one due moment shared by all hosts. One mutex
 * guards all this state, and it is not held while a thread waits or sleeps.
 */
#include "engine/host_politeness.h"

#include <algorithm>
#include <ctime>

#include "engine/engine_thread.h"

namespace pagehaul {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long one wait for a free connection lasts before the stop request and
// the busy clock are looked at again; a release wakes it sooner.
constexpr milliseconds kRecheck{200};

void touch(std::atomic<int64_t>* clock) {
  if (!clock) return;
  int64_t seen = clock->load();
  const auto now = static_cast<int64_t>(std::time(nullptr));
  // A clock of 0 stays 0. If another thread changes the clock between the load and this write, the
  // exchange fails and that thread's value stands.
  if (seen > 0 && seen != now) clock->compare_exchange_strong(seen, now);
}

}  // namespace

bool polite_sleep(milliseconds d, std::atomic<int64_t>* busy_clock) {
  StopToken& token = current_stop_token();
  while (d.count() > 0) {
    const milliseconds step = std::min(d, milliseconds(1000));
    touch(busy_clock);
    if (token.sleep_for(step)) return true;
    d -= step;
  }
  touch(busy_clock);
  return token.stop_requested();
}

void HostPoliteness::reset(const HostManners& manners) {
  std::lock_guard lock(mutex_);
  manners_ = manners;
  hosts_.clear();
  rate_due_ = {};
}

HostPoliteness::Ticket& HostPoliteness::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    // The slot this ticket already holds goes back first; overwritten, it would stay counted in
    // its host's active number.
    release();
    owner_ = other.owner_;
    host_ = std::move(other.host_);
    other.owner_ = nullptr;
  }
  return *this;
}

void HostPoliteness::Ticket::release() {
  if (owner_) owner_->leave(host_);
  owner_ = nullptr;
}

HostPoliteness::Ticket HostPoliteness::enter(const std::string& host, std::atomic<int64_t>* busy_clock) {
  StopToken& token = current_stop_token();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (token.stop_requested()) return {};
    Host& h = hosts_[host];
    const auto now = Clock::now();
    // A wait between requests asks one at a time, as a person clicking would.
    const int limit = manners_.wait.count() > 0 ? 1 : manners_.connections_per_host;
    const bool slot_free = limit <= 0 || h.active < limit;
    if (slot_free && now >= h.next_start) {
      ++h.active;
      h.next_start = now + wait_locked();
      return Ticket(this, host);
    }
    touch(busy_clock);
    const auto until = slot_free ? std::min(h.next_start, now + kRecheck) : now + kRecheck;
    cv_.wait_until(lock, until);
  }
}

milliseconds HostPoliteness::wait_locked() {
  milliseconds wait = manners_.wait;
  if (manners_.random_wait && wait.count() > 0) {
    std::uniform_real_distribution<double> factor(0.5, 1.5);
    wait = milliseconds(static_cast<int64_t>(static_cast<double>(wait.count()) * factor(random_)));
  }
  return wait;
}

void HostPoliteness::hold_off(const std::string& host, milliseconds d) {
  std::lock_guard lock(mutex_);
  Host& h = hosts_[host];
  // The later moment wins: with 30 s still to go, a call for 5 s changes nothing.
  h.next_start = std::max(h.next_start, Clock::now() + d);
}

void HostPoliteness::leave(const std::string& host) {
  {
    std::lock_guard lock(mutex_);
    auto it = hosts_.find(host);
    if (it != hosts_.end() && it->second.active > 0) {
      --it->second.active;
      // The wait runs from the end of the request before, not only its start.
      if (manners_.wait.count() > 0)
        it->second.next_start = std::max(it->second.next_start, Clock::now() + wait_locked());
    }
  }
  // All are woken because waiters for different hosts share this condition variable; a single wake
  // could reach a thread waiting for another host.
  cv_.notify_all();
}

bool HostPoliteness::pace(std::size_t n, std::atomic<int64_t>* busy_clock) {
  Clock::time_point due;
  {
    std::lock_guard lock(mutex_);
    if (manners_.limit_rate <= 0 || n == 0) return false;
    const auto now = Clock::now();
    // An idle session earns no credit for later bursts.
    if (rate_due_ < now) rate_due_ = now;
    // At a limit of 100000 bytes per second, 50000 bytes move the due moment on by 500000
    // microseconds, half a second.
    rate_due_ += std::chrono::microseconds(static_cast<int64_t>(n) * 1000000 / manners_.limit_rate);
    due = rate_due_;
  }
  const auto d = std::chrono::duration_cast<milliseconds>(due - Clock::now());
  return d.count() > 0 && polite_sleep(d, busy_clock);
}

}  // namespace pagehaul
