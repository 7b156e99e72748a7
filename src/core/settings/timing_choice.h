#pragma once
// The engine's timing choice, kept in a file of its own beside setting.kbv
// (timing.ini: "timing=prompt" or "timing=classic"), so the layout of the
// settings record never changes. Both front ends read the same file.
#include <optional>
#include <string>

#include "engine/timings.h"

namespace pagehaul {

inline constexpr char kTimingFileName[] = "timing.ini";

std::string timing_file_path(const std::string& data_folder);
// Prompt timing unless the file says classic; a missing or damaged file is prompt.
TimingMode load_timing_mode(const std::string& data_folder);
// Written beside and renamed over. False when it could not be written.
bool store_timing_mode(const std::string& data_folder, TimingMode mode);
// "prompt" / "classic", and back (nullopt for anything else).
const char* timing_mode_name(TimingMode mode);
std::optional<TimingMode> parse_timing_mode(const std::string& text);

}  // namespace pagehaul
