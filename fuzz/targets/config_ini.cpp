// config.ini as the main window's start-up reads it, into the headless window
// port; the geometry it applies must follow the window rules.
#include <string>

#include "fuzz_support.h"
#include "settings/settings_store.h"
#include "support/headless_window_port.h"

using namespace pagehaul;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Context and port are built once and serve every input of the process.
  static auto ctx = fuzz::make_context();
  static auto* port = new HeadlessWindowPort;
  fuzz::write_bytes(ctx->paths.window_state_file, std::string(reinterpret_cast<const char*>(data), size));
  // Values loaded from an earlier input would otherwise still be there, and the checks below could
  // pass or fail on them instead of on this file.
  ctx->timed_run = TimedRunValues{};
  port->set_main_window_rect({0, 0, kMainWidthMin, kMainHeightMin});
  load_window_state(*ctx, *port);
  // The port lives on, so neither timer may stay set for the next input.
  port->kill_timer(TimerId::kList);
  port->kill_timer(TimerId::kRepeat);

  const WindowRect main = port->main_window_rect();
  fuzz::check(main.width >= kMainWidthMin && main.width <= kMainWidthMax, "main window width in range");
  fuzz::check(main.height >= kMainHeightMin && main.height <= kMainHeightMax, "main window height in range");
  fuzz::check(port->depth_index() >= 0 && port->depth_index() <= kDepthChoiceMax, "depth choice in range");
  fuzz::check(ctx->timed_run.repeat_interval >= kRepeatIntervalMin, "repeat interval at least 60 s");
  fuzz::check(ctx->timed_run.repeat_count >= -2, "repeat count -2 or more");
  // Saving comes last, so the checks above see only what loading set.
  fuzz::check(save_window_state(*ctx, *port), "config.ini is written");
  return 0;
}
