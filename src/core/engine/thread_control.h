#pragma once
// Small operations on the engine's threads: which kind still runs, stopping the
// others when a page fails, counting a file that could not be written, and
// stopping everything.
#include "engine/crawl_state.h"
#include "engine/page_work.h"

namespace pagehaul {
class OutputFile;
}

namespace pagehaul {

// A kind of engine thread that still runs (kNone: none does).
enum class RunningThread { kNone, kWorker, kPage, kLink, kDispatcher, kText, kPrefetch };

// Answers the first kind that runs, looked at in this order: a worker in any of
// the seven slots, the page's thread, its link thread, its resource dispatcher,
// its text thread (page may be null: no page runs), a lane fetching pages ahead.
RunningThread thread_poll(const EngineState& state, const PageWork* page);

// Stops the thread of each worker slot and the page's text thread, link thread
// and resource dispatcher (never the page thread). Does not wait.
void stop_other_engine_threads(EngineState& state, PageWork& page);

// A file that could not be written: counted failed, its reason reported to the
// owner, and said in the download log once per kind of failure and session.
// Called on the engine thread that wrote it.
void count_failed_file(EngineState& state, Owner* owner, const OutputFile& file);

inline constexpr char kWriteFailedLine[] = "无法保存文件%s：%s";

// Sends every engine thread (the page's, when page is not null, the workers' and
// the lanes') a stop request and waits until each has ended, so that none
// touches the slots' buffers afterwards.
void stop_all_engine_threads(EngineState& state, PageWork* page);

}  // namespace pagehaul
