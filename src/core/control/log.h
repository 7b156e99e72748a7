#pragma once
// The log: one line to the record file of the current site and to whoever shows
// the session's log (its observers). The only way the download threads write
// to the screen.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/save_tree.h"

namespace pagehaul {

struct Context;

// Shows one line (with its line feed) in a pane: 0 download log, 1 save log.
// Called under the log lock: it must not wait for another thread.
using LogPane = std::function<void(int pane, const std::string& line)>;

// A log line holds at most this many bytes of text, then its line feed.
inline constexpr std::size_t kLogLineTextMax = 510;

// The record file of a channel (0 download record, any other value save record):
// save root / 穗禾网站保存 / site folder name / file, in both save modes. With an
// empty site folder name the file lies in 穗禾网站保存 itself.
std::string record_file_path(const Context& ctx, int channel);

// Called on any thread; no caller may hold another lock. Under the log lock, shows
// the text plus a line feed through show (pane 0 download log, any other channel
// the save log, pane 1) and appends it to the channel's record file in text mode (LF stored
// as CR LF). A record file that cannot be opened, for instance before the site
// folder exists, is skipped silently. Text beyond kLogLineTextMax bytes (or beyond
// a zero byte) is cut, never in the middle of a UTF-8 character.
void log(Context& ctx, std::string_view text, int channel, const LogPane& show);
// Closes the record files the log keeps open (writing the lines that wait), so
// that the next line opens them again: at each start page, whose history step
// may remove a site folder. Any thread; no caller may hold another lock.
void close_record_files(Context& ctx);
// From a session's start to its end (release) lines wait in memory and go to
// the records together (see engine/record_files.h); the driver writes them after
// each page and each watchdog round (flush). Release closes the records as
// close_record_files does; lines then go to disk at once. Any thread; no caller
// may hold another lock.
void hold_record_lines(Context& ctx);
void flush_record_files(Context& ctx);
void release_record_lines(Context& ctx);

}  // namespace pagehaul
