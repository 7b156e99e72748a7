#include "engine/thread_control.h"


namespace pagehaul {

int thread_poll(const EngineState& state) {
  for (const auto& slot : state.slots)
    if (slot.thread.running()) return kPollWorker;
  if (state.page_thread.running()) return kPollPage;
  if (state.link_thread.running()) return kPollLink;
  if (state.dispatcher_thread.running()) return kPollDispatcher;
  if (state.text_thread.running()) return kPollText;
  return kPollNone;
}

void stop_other_engine_threads(EngineState& state) {
  for (auto& slot : state.slots) slot.thread.request_stop();
  state.text_thread.request_stop();
  state.link_thread.request_stop();
  state.dispatcher_thread.request_stop();
}

void stop_all_engine_threads(EngineState& state) {
  ThreadHandle* handles[] = {&state.page_thread, &state.text_thread, &state.link_thread, &state.dispatcher_thread};
  // A thread may start another between our request and its own end (the page
  // thread its text and link threads, a worker a dispatcher): repeat until a
  // pass finds nothing running.
  do {
    for (auto* h : handles) h->request_stop();
    for (auto& slot : state.slots) slot.thread.request_stop();
    for (auto* h : handles) h->wait_ended();
    for (auto& slot : state.slots) slot.thread.wait_ended();
  } while (thread_poll(state) != kPollNone);
}

}  // namespace pagehaul
