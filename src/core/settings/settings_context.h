#pragma once
// The part of the program's process-wide values that the settings layer reads and
// writes: where the program's files are, the two stored records, the list
// schedule and the timings. The control layer's Context holds it and adds the
// sessions' state, so settings, history and the filter lists never see more
// than this.
#include <string>

#include "engine/timings.h"
#include "settings/program_paths.h"
#include "settings/settings_records.h"

namespace pagehaul {

struct SettingsContext {
  explicit SettingsContext(ProgramPaths program_paths, Timings t = {}) : timings(t), paths(std::move(program_paths)) {}
  SettingsContext(const SettingsContext&) = delete;
  SettingsContext& operator=(const SettingsContext&) = delete;

  Timings timings;
  ProgramPaths paths;
  SettingsRecord settings_record;
  WindowStateRecord window_state;
  TimedRunValues timed_run;
  // A save root for this run only (the command line's -P, or its working
  // folder when the settings name none), used instead of the stored one; the
  // stored settings stay as they are. Absolute; empty = none. Set before the
  // first session.
  std::string save_root_override;
};

}  // namespace pagehaul
