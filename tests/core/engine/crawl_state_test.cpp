/*
 * Checks the engine state shared between threads: worker slots with their buffers, and the thread
 * handles that polling and stopping go through. Real threads from a ThreadRegistry are parked on
 * events or stop tokens, so a test decides when each one ends and then compares what the engine
 * functions report.
 */
#include "engine/crawl_state.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/page_work.h"
#include "engine/thread_control.h"

namespace pagehaul {
namespace {

TEST(WorkerSlots, BuffersAreMadeOnceAndKeptFromPageToPage) {
  EngineState state;
  ASSERT_TRUE(prepare_worker_slots(state));
  std::vector<const char*> buffers;
  for (const auto& slot : state.slots) {
    ASSERT_NE(slot.buffer, nullptr);
    buffers.push_back(slot.buffer.get());
  }
  // The raw pointers noted above reveal a buffer that this second call replaced.
  ASSERT_TRUE(prepare_worker_slots(state));
  for (std::size_t i = 0; i < state.slots.size(); ++i) EXPECT_EQ(state.slots[i].buffer.get(), buffers[i]) << "kept";
}

TEST(ThreadPoll, AnswersTheFirstKindThatRuns) {
  EngineState state;
  PageWork page;
  ThreadRegistry registry;
  AutoResetEvent release_text, release_worker;
  EXPECT_EQ(thread_poll(state, &page), RunningThread::kNone);
  page.text_thread.set(registry.start([&] { release_text.wait_for(std::chrono::seconds(30)); }));
  EXPECT_EQ(thread_poll(state, &page), RunningThread::kText);
  EXPECT_EQ(thread_poll(state, nullptr), RunningThread::kNone) << "without the page only the session's threads count";
  // Started while the text thread still runs, so the answer below shows that a worker outranks it.
  state.slots[6].thread.set(registry.start([&] { release_worker.wait_for(std::chrono::seconds(30)); }));
  EXPECT_EQ(thread_poll(state, &page), RunningThread::kWorker);
  release_worker.set();
  state.slots[6].thread.wait_ended();
  EXPECT_EQ(thread_poll(state, &page), RunningThread::kText) << "an ended worker keeps its handle but does not count";
  release_text.set();
  page.text_thread.wait_ended();
  EXPECT_EQ(thread_poll(state, &page), RunningThread::kNone);
}

TEST(ThreadControl, StoppingTheOthersSparesThePageThread) {
  EngineState state;
  PageWork page;
  ThreadRegistry registry;
  // Runs until the thread's own token reports a stop; sleep_for returning true is what ends the
  // loop.
  const auto until_stopped = [] {
    while (!current_stop_token().sleep_for(std::chrono::milliseconds(5))) {
    }
  };
  page.page_thread.set(registry.start(until_stopped));
  page.text_thread.set(registry.start(until_stopped));
  page.link_thread.set(registry.start(until_stopped));
  page.dispatcher_thread.set(registry.start(until_stopped));
  for (int i = 0; i < 3; ++i) state.slots[i].thread.set(registry.start(until_stopped));
  stop_other_engine_threads(state, page);
  page.text_thread.wait_ended();
  page.link_thread.wait_ended();
  page.dispatcher_thread.wait_ended();
  for (int i = 0; i < 3; ++i) state.slots[i].thread.wait_ended();
  EXPECT_TRUE(page.page_thread.running());
  // The poll follows with no wait of its own, so this call may return only once the page thread
  // has ended too.
  stop_all_engine_threads(state, &page);
  EXPECT_EQ(thread_poll(state, &page), RunningThread::kNone);
}

}  // namespace
}  // namespace pagehaul
