#pragma once
// The address history (history.ini): addresses on which the user started
// downloads, newest first, each ended by 0x03, at most 100, each at most once.
// Both operations run on the thread of a session's start sequence or on the UI
// thread, never on two threads at once.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pagehaul {

struct EngineState;
struct SettingsContext;
class WindowPort;

inline constexpr std::size_t kHistoryMax = 100;
inline constexpr std::size_t kHistoryListed = 8;  // entries offered by the address box
inline constexpr char kAskRedownload[] = "已经下载过这个地址，重新下载会覆盖原来的文件。是否重新下载？";

// Up to max entries from the head of the history file, stopping at the first
// damage (a 2000-byte block without 0x03). A missing file gives none.
std::vector<std::string> read_history(const std::string& history_file, std::size_t max);

// Fills the address box's drop-down list with the eight newest entries.
void list_history(const SettingsContext& ctx, WindowPort& port);

enum class HistoryStep { kGoOn, kCancelled };

// Records the address as the newest entry. When it is already in the history and
// no list run is active (repeat count -2) the user is asked kAskRedownload; any
// answer but Yes cancels and leaves the history as it was. Yes updates the
// earlier copy in place: nothing is removed, the session writes each changed
// file over its earlier copy under the same name and keeps the rest (see
// name_book.h). A damaged history is replaced by the address alone. The new file
// is written beside the old one (history_temp.kbv) and takes its place whole, so
// an interrupted or failed write never loses the history in place. An address
// the file cannot hold (empty, over 1999 bytes, or holding 0x03, 0x07, NUL, CR or
// LF) is not recorded; an empty one cancels. Write failures are not reported.
// ask puts the question to the user and answers true for Yes.
using AskYesNo = std::function<bool(const char* question)>;
HistoryStep history_step(SettingsContext& ctx, EngineState& engine, const AskYesNo& ask, std::string_view address);

}  // namespace pagehaul
