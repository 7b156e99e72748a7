/*
 * Exercises engine threads from start to join: a ThreadRegistry starts them, a ThreadHandle
 * watches and stops one, and a body reads its own stop token through current_stop_token. Where a
 * test stops a thread, an event first confirms that the body is running, so the request meets a
 * live thread.
 */
#include "engine/engine_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "engine/auto_reset_event.h"

namespace pagehaul {
namespace {

using namespace std::chrono_literals;

TEST(EngineThread, StopRequestWakesTheBlockedCallAndTheHandleSeesTheEnd) {
  ThreadRegistry registry;
  AutoResetEvent woken;
  std::atomic<bool> saw_stop{false};
  AutoResetEvent blocked;
  auto thread = registry.start([&] {
    auto& token = current_stop_token();
    token.set_waker([&] { woken.set(); });
    // Set after the waker is installed, so the stop request cannot arrive before there is a waker
    // to call.
    blocked.set();
    while (!woken.wait_for(10ms)) {
    }
    saw_stop = token.stop_requested();
    // The waker refers to an event local to the test, so it is taken out before the body ends.
    token.set_waker(nullptr);
  });
  ASSERT_NE(thread, nullptr);
  ThreadHandle handle;
  handle.set(thread);
  ASSERT_TRUE(blocked.wait_for(5s));
  EXPECT_TRUE(handle.running());
  handle.request_stop();
  handle.wait_ended();
  EXPECT_FALSE(handle.running());
  EXPECT_TRUE(handle.present());  // a stopped thread keeps its handle
  EXPECT_TRUE(saw_stop);
}

TEST(EngineThread, OtherThreadsAreNeverStoppedAndRegistryJoinsAll) {
  EXPECT_FALSE(current_stop_token().stop_requested());
  ThreadRegistry registry;
  std::atomic<int> ran{0};
  for (int i = 0; i < 20; ++i) ASSERT_NE(registry.start([&] { ++ran; }), nullptr);
  registry.join_all();
  EXPECT_EQ(ran, 20);
  EXPECT_EQ(registry.live_count(), 0u);
}

TEST(EngineThread, AThreadMayStartAnotherAndWaitOnItsOwnHandle) {
  ThreadRegistry registry;
  ThreadHandle handle;
  std::atomic<bool> inner_ran{false};
  // The outer body blocks until the inner one ends, so the inner needs a system thread of its own;
  // queued behind the outer, neither would finish.
  auto outer = registry.start([&] {
    auto self = registry.start([&] { inner_ran = true; });
    handle.set(self);
    handle.wait_ended();
  });
  ASSERT_NE(outer, nullptr);
  outer->wait_ended();
  registry.join_all();
  EXPECT_TRUE(inner_ran);
}

TEST(EngineThread, ThreadsOneAfterAnotherStartUnstoppedAndEndWhollyBeforeJoinAllReturns) {
  // The system threads are reused: what one engine thread leaves behind (its stop
  // request, its after-end step) must not reach the next one.
  ThreadRegistry registry;
  std::atomic<int> after_ends{0};
  for (int round = 0; round < 50; ++round) {
    AutoResetEvent running;
    auto stopped = registry.start(
        [&] {
          running.set();
          while (!current_stop_token().sleep_for(1000ms)) {
          }
        },
        [&] { ++after_ends; });
    ASSERT_NE(stopped, nullptr);
    ASSERT_TRUE(running.wait_for(5s));
    stopped->request_stop();
    stopped->wait_ended();
    // Starts true, so the check below also fails if the second body never ran.
    std::atomic<bool> saw_stop{true};
    ASSERT_NE(registry.start([&] { saw_stop = current_stop_token().stop_requested(); }), nullptr);
    registry.join_all();
    EXPECT_FALSE(saw_stop) << round;
    EXPECT_EQ(after_ends, round + 1) << "join_all returned before an after-end step ran";
  }
  EXPECT_EQ(registry.live_count(), 0u);
}

}  // namespace
}  // namespace pagehaul
