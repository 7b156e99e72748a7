/*
 * Drives a TransferGate from several threads to check who gets a pass, and when. Each test first
 * takes every pass the capacity allows, so that threads started afterwards have to wait inside the
 * gate. It then changes one thing, by handing a pass back, closing the gate or stopping the
 * waiting thread, and checks how those waits end.
 */
#include "engine/transfer_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/auto_reset_event.h"
#include "engine/engine_thread.h"

namespace pagehaul {
namespace {

using namespace std::chrono_literals;

// Waits until the predicate holds (a bound for a broken gate, not a timing).
template <class F>
bool eventually(F done) {
  // Up to 2000 sleeps of 5 ms, so at least 10 s before giving up. A predicate that held in the
  // loop is called once more for the result, so it must stay true.
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(5ms);
  return done();
}

TEST(TransferGate, HoldsTheThreadCountAndLetsAWaitingPageGoBeforeFetchesAhead) {
  TransferGate gate;
  gate.set_capacity(2);
  TransferGate::Pass a = gate.enter_for_page();
  TransferGate::Pass b = gate.enter_for_lookahead();
  ASSERT_TRUE(a && b);

  ThreadRegistry threads;
  std::atomic<int> order{0};
  std::atomic<int> page_at{0};
  std::atomic<int> ahead_at{0};
  AutoResetEvent page_entered;
  auto ahead = threads.start([&] {
    TransferGate::Pass p = gate.enter_for_lookahead();
    ahead_at = ++order;
  });
  // Let the lookahead wait first; the page that comes later still goes first.
  std::this_thread::sleep_for(20ms);
  auto page = threads.start([&] {
    TransferGate::Pass p = gate.enter_for_page();
    page_at = ++order;
    page_entered.set();
    std::this_thread::sleep_for(20ms);
  });
  ASSERT_TRUE(ahead && page);
  // The page waits for a pass before one is let go (a busy machine may start it late).
  ASSERT_TRUE(eventually([&] { return gate.pages_waiting() == 1; }));
  EXPECT_EQ(order.load(), 0) << "no pass beyond the thread count";
  // Assigning an empty Pass gives the held one back now, not at the end of the scope.
  b = TransferGate::Pass();  // one transfer ends
  // Only once the page is in may the second pass go; with two free at once the lookahead could
  // count first.
  ASSERT_TRUE(page_entered.wait_for(5s));
  a = TransferGate::Pass();
  threads.join_all();
  EXPECT_EQ(page_at.load(), 1);
  EXPECT_EQ(ahead_at.load(), 2);
}

TEST(TransferGate, ClosedRefusesNewAndWaitingPassesUntilOpenedAgain) {
  TransferGate gate;
  gate.set_capacity(1);
  TransferGate::Pass held = gate.enter_for_page();
  ASSERT_TRUE(held);
  ThreadRegistry threads;
  std::atomic<int> refused{0};
  for (int i = 0; i < 3; ++i)
    threads.start([&, i] {
      const TransferGate::Pass p = i == 0 ? gate.enter_for_page() : gate.enter_for_lookahead();
      if (!p) ++refused;
    });
  // A thread that starts later than this is refused too, as the gate stays closed until all three
  // are counted.
  std::this_thread::sleep_for(20ms);
  gate.close();
  ASSERT_TRUE(eventually([&] { return refused.load() == 3; })) << "waiters refused by the close";
  EXPECT_FALSE(gate.enter_for_page()) << "a pass asked for after the close";
  EXPECT_FALSE(gate.enter_for_lookahead());
  EXPECT_TRUE(held) << "a pass held before the close stays";
  // With a capacity of 1, the page request after open() would wait forever if this pass were still
  // held.
  held = TransferGate::Pass();
  gate.open();
  EXPECT_TRUE(gate.enter_for_page());
  threads.join_all();
}

TEST(TransferGate, AStoppedThreadStopsWaiting) {
  TransferGate gate;
  gate.set_capacity(1);
  TransferGate::Pass held = gate.enter_for_page();
  ThreadRegistry threads;
  // Starts true, so that false at the end can only come from the waiter's empty pass.
  std::atomic<bool> got{true};
  ThreadHandle waiter;
  waiter.set(threads.start([&] { got = static_cast<bool>(gate.enter_for_page()); }));
  std::this_thread::sleep_for(20ms);
  // The only pass is still held here, so nothing but the stop can end the wait.
  waiter.request_stop();
  waiter.wait_ended();
  EXPECT_FALSE(got.load());
}

}  // namespace
}  // namespace pagehaul
