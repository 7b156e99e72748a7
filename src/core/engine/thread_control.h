#pragma once
// Small operations on the engine's threads: which kind still runs, stopping the
// others when a page fails, counting a file that could not be written, and
// stopping everything.
#include "engine/crawl_state.h"

namespace pagehaul {
class OutputFile;
}

namespace pagehaul {

// A kind of engine thread that still runs (kNone: none does).
enum class RunningThread { kNone, kWorker, kPage, kLink, kDispatcher, kText, kPrefetch };

// Answers the first kind that runs, looked at in this order: a worker in any of
// the seven slots, the page thread, the link thread, the resource dispatcher,
// the text thread, a lane fetching pages ahead.
RunningThread thread_poll(const EngineState& state);

// Stops the thread of each worker slot, the text thread, the link thread and the
// resource dispatcher (never the page thread or the watchdog). Does not wait.
void stop_other_engine_threads(EngineState& state);

// A file that could not be written: counted failed, its reason reported to the
// owner, and said in the download log once per kind of failure and session.
// Called on the engine thread that wrote it.
void count_failed_file(EngineState& state, const OutputFile& file);

inline constexpr char kWriteFailedLine[] = "无法保存文件%s：%s";

// Sends every engine thread but the watchdog a stop request and waits until each
// has ended, so that none touches the shared buffers after they are released.
void stop_all_engine_threads(EngineState& state);

}  // namespace pagehaul
