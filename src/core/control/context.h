#pragma once
// The one object that holds every process-wide value of the program. A front end
// creates it and passes it by reference; a test makes a fresh one in a temporary
// data folder, so two tests never share state. Its settings part (paths, records,
// list schedule, timings) is what the settings layer's functions take.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "control/crawl_position.h"
#include "control/session_state.h"
#include "engine/crawl_state.h"
#include "engine/engine_thread.h"
#include "engine/timings.h"
#include "net/update_check.h"
#include "settings/settings_context.h"

namespace pagehaul {

// The settings part is a base, so it is destroyed last: after every engine
// thread has ended (threads, below) and after the engine's state.
struct Context : SettingsContext {
  explicit Context(ProgramPaths program_paths, Timings t = {}) : SettingsContext(std::move(program_paths), t) {}

  EngineState engine;
  CrawlPosition crawl;
  SessionState session;
  std::mutex log_lock;  // one log line at a time, panes and record files alike
  UpdateServer update_server;
  // A timing chosen for this run only (the command line's --classic-timing);
  // otherwise each page reads timing.ini.
  std::optional<TimingMode> timing_override;
  // 0 no check requested, 1 a session ended since start, 2 the user asked.
  std::atomic<uint8_t> update_check_mode{0};

  // Declared last so that it is destroyed first: every engine thread has ended
  // before the state it works on goes away.
  ThreadRegistry threads;
};

}  // namespace pagehaul
