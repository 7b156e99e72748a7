#include "engine/crawl_state.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/thread_control.h"

namespace pagehaul {
namespace {

TEST(SharedBuffers, PageBufferPerPageSlotBuffersKept) {
  EngineState state;
  state.page_buffer = "left over from the page before";
  ASSERT_TRUE(create_shared_buffers(state));
  EXPECT_TRUE(state.page_buffer.empty());
  std::vector<const char*> buffers;
  for (const auto& slot : state.slots) {
    ASSERT_NE(slot.buffer, nullptr);
    buffers.push_back(slot.buffer.get());
  }
  state.page_buffer = "page";
  release_shared_buffers(state);
  EXPECT_TRUE(state.page_buffer.empty());
  EXPECT_EQ(state.plan, nullptr);
  ASSERT_TRUE(create_shared_buffers(state));
  for (std::size_t i = 0; i < state.slots.size(); ++i) EXPECT_EQ(state.slots[i].buffer.get(), buffers[i]) << "kept";
  release_shared_buffers(state);  // twice is harmless
  release_shared_buffers(state);
}

TEST(ThreadPoll, AnswersTheFirstKindThatRuns) {
  EngineState state;
  ThreadRegistry registry;
  AutoResetEvent release_text, release_worker;
  EXPECT_EQ(thread_poll(state), RunningThread::kNone);
  state.text_thread.set(registry.start([&] { release_text.wait_for(std::chrono::seconds(30)); }));
  EXPECT_EQ(thread_poll(state), RunningThread::kText);
  state.slots[6].thread.set(registry.start([&] { release_worker.wait_for(std::chrono::seconds(30)); }));
  EXPECT_EQ(thread_poll(state), RunningThread::kWorker);
  release_worker.set();
  state.slots[6].thread.wait_ended();
  EXPECT_EQ(thread_poll(state), RunningThread::kText) << "an ended worker keeps its handle but does not count";
  release_text.set();
  state.text_thread.wait_ended();
  EXPECT_EQ(thread_poll(state), RunningThread::kNone);
}

TEST(ThreadControl, StoppingTheOthersSparesThePageThread) {
  EngineState state;
  ThreadRegistry registry;
  const auto until_stopped = [] {
    while (!current_stop_token().sleep_for(std::chrono::milliseconds(5))) {
    }
  };
  state.page_thread.set(registry.start(until_stopped));
  state.text_thread.set(registry.start(until_stopped));
  state.link_thread.set(registry.start(until_stopped));
  state.dispatcher_thread.set(registry.start(until_stopped));
  for (int i = 0; i < 3; ++i) state.slots[i].thread.set(registry.start(until_stopped));
  stop_other_engine_threads(state);
  state.text_thread.wait_ended();
  state.link_thread.wait_ended();
  state.dispatcher_thread.wait_ended();
  for (int i = 0; i < 3; ++i) state.slots[i].thread.wait_ended();
  EXPECT_TRUE(state.page_thread.running());
  stop_all_engine_threads(state);
  EXPECT_EQ(thread_poll(state), RunningThread::kNone);
}

}  // namespace
}  // namespace pagehaul
