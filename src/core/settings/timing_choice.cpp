/*
 * Keeps the timing mode as one short line of text. Storing and parsing use the same two words, so
 * a written mode reads back as itself, and each failed step of a load ends in prompt.
 */
#include "settings/timing_choice.h"

#include "base/file_bytes.h"

namespace pagehaul {

namespace {
constexpr char kKey[] = "timing=";
constexpr std::size_t kFileMax = 4096;
}  // namespace

std::string timing_file_path(const std::string& data_folder) { return data_folder + "/" + kTimingFileName; }

const char* timing_mode_name(TimingMode mode) { return mode == TimingMode::kClassic ? "classic" : "prompt"; }

std::optional<TimingMode> parse_timing_mode(const std::string& text) {
  if (text == "classic") return TimingMode::kClassic;
  if (text == "prompt") return TimingMode::kPrompt;
  return std::nullopt;
}

TimingMode load_timing_mode(const std::string& data_folder) {
  std::string bytes;
  if (!read_file_bytes(timing_file_path(data_folder), bytes, kFileMax)) return TimingMode::kPrompt;
  const std::size_t at = bytes.find(kKey);
  if (at == std::string::npos) return TimingMode::kPrompt;
  // sizeof counts the key's closing zero, so the minus 1 skips exactly the 7 characters of
  // "timing=".
  std::string value = bytes.substr(at + sizeof kKey - 1);
  // With no line end or blank, npos keeps the whole rest. "timing= classic" is cut to an empty
  // value and so gives prompt.
  value = value.substr(0, value.find_first_of("\r\n \t"));
  return parse_timing_mode(value).value_or(TimingMode::kPrompt);
}

bool store_timing_mode(const std::string& data_folder, TimingMode mode) {
  return replace_file_bytes(timing_file_path(data_folder), std::string(kKey) + timing_mode_name(mode) + "\n");
}

}  // namespace pagehaul
