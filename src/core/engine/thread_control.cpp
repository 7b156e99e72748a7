/*
 * Polls, stops and waits for the engine's threads through the handles kept in the worker slots and
 * prefetch lanes of EngineState and in PageWork. Stopping comes in two strengths: one function
 * only sends requests, the other also waits and asks thread_poll whether anything was started
 * meanwhile. Failed writes are reported here too, with the last error logged kept in the shared
 * state.
 */
#include "engine/thread_control.h"

#include <vector>

#include "base/format.h"
#include "base/output_file.h"
#include "engine/owner.h"

namespace pagehaul {

RunningThread thread_poll(const EngineState& state, const PageWork* page) {
  for (const auto& slot : state.slots)
    if (slot.thread.running()) return RunningThread::kWorker;
  if (page) {
    if (page->page_thread.running()) return RunningThread::kPage;
    if (page->link_thread.running()) return RunningThread::kLink;
    if (page->dispatcher_thread.running()) return RunningThread::kDispatcher;
    if (page->text_thread.running()) return RunningThread::kText;
  }
  for (const auto& prefetch : state.prefetch_threads)
    if (prefetch.running()) return RunningThread::kPrefetch;
  return RunningThread::kNone;
}

void stop_other_engine_threads(EngineState& state, PageWork& page) {
  for (auto& slot : state.slots) slot.thread.request_stop();
  page.text_thread.request_stop();
  page.link_thread.request_stop();
  page.dispatcher_thread.request_stop();
}

void count_failed_file(EngineState& state, Owner* owner, const OutputFile& file) {
  if (!owner) return;
  const std::string reason = write_error_text(file.error());
  owner->file_failed({file.path(), FailReason::kWriteError, reason, 0, false});
  // The exchange stores this error and returns the one it replaces in one step, so two workers
  // that fail with the same error at once log at most one line; the owner is still told of both
  // files.
  if (state.logged_write_error.exchange(file.error()) != file.error())
    owner->log(format(kWriteFailedLine, file.path().c_str(), reason.c_str()), kDownloadLog);
}

void stop_all_engine_threads(EngineState& state, PageWork* page) {
  std::vector<ThreadHandle*> handles;
  if (page) handles = {&page->page_thread, &page->text_thread, &page->link_thread, &page->dispatcher_thread};
  for (auto& lane : state.prefetch_threads) handles.push_back(&lane);
  // A thread may start another between our request and its own end (the page
  // thread its text and link threads, a worker a dispatcher): repeat until a
  // pass finds nothing running.
  do {
    // Everyone is asked before the first wait, so the threads wind down side by side.
    for (auto* h : handles) h->request_stop();
    for (auto& slot : state.slots) slot.thread.request_stop();
    for (auto* h : handles) h->wait_ended();
    for (auto& slot : state.slots) slot.thread.wait_ended();
  } while (thread_poll(state, page) != RunningThread::kNone);
}

}  // namespace pagehaul
