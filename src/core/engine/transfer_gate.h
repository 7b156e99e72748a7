#pragma once
// At most the thread count of transfers at once in a session, in prompt timing:
// the current page's own transfers (its body, its workers) and the ones that
// fetch queued pages ahead share one count. The page's own go first: a lookahead
// transfer starts only while there is room and no page transfer waits, so a page
// waits at most for lookahead transfers already under way (each one small, see
// page_prefetch.h). Classic timing fetches nothing ahead; its transfers take a
// pass all the same, so that a stop closes one door for both timings.
//
// Every method may be called on any thread; the waits see the caller's stop token.
#include <condition_variable>
#include <mutex>

namespace pagehaul {

class TransferGate {
 public:
  // The session's thread count (1..7); set by the page thread before it fetches.
  void set_capacity(int capacity);

  // A pass through the gate, held for one transfer. Empty when it was refused
  // (the caller's thread was asked to stop while it waited).
  class Pass {
   public:
    Pass() = default;
    explicit Pass(TransferGate* gate) : gate_(gate) {}
    Pass(Pass&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Pass& operator=(Pass&& other) noexcept {
      if (this != &other) {
        if (gate_) gate_->leave();
        gate_ = other.gate_;
        other.gate_ = nullptr;
      }
      return *this;
    }
    Pass(const Pass&) = delete;
    ~Pass() {
      if (gate_) gate_->leave();
    }
    explicit operator bool() const { return gate_ != nullptr; }

   private:
    TransferGate* gate_ = nullptr;
  };

  Pass enter_for_page();
  Pass enter_for_lookahead();

  // A stop: every pass asked for from now on is refused, waiting ones too, until
  // the next session opens the gate again. Passes already held stay valid.
  void close();
  void open();
  bool closed() const;
  // Page transfers waiting for a pass now (a test waits for one to queue).
  int pages_waiting() const;

 private:
  Pass enter(bool page);
  void leave();

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool closed_ = false;
  int capacity_ = 7;
  int inside_ = 0;
  int pages_waiting_ = 0;
};

}  // namespace pagehaul
