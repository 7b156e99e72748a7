#pragma once
// The two record files of the current site (下载记录.txt, 保存记录.txt): each log
// line and each page's header is appended to one of them. Every caller holds the
// log lock (Context::log_lock, EngineParts::log_lock); nothing here locks.
//
// While a session runs, lines wait in memory and go to the file together: when
// kRecordLinesMax bytes wait, when the oldest line has waited kRecordLinesAge, and
// whenever the session's driver calls flush (after each page and each watchdog
// round). Between sessions a line goes to disk at once. A record is kept open
// from one write to the next; before each write it is checked to still have its
// name, since the user may clear the save folder mid-session.
#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/output_file.h"

namespace pagehaul {

inline constexpr std::size_t kRecordLinesMax = 16 * 1024;
inline constexpr std::chrono::milliseconds kRecordLinesAge{1000};

class RecordFiles {
 public:
  // Appends text (stored in text mode: LF as CR LF) to the record at path, pane 0
  // the download record, 1 the save record. A record that cannot be opened (no
  // site folder yet) loses the text, as it always has.
  void append(int pane, const std::string& path, std::string_view text);
  // Lines wait in memory from now until close.
  void hold() { holding_ = true; }

  // Writes what waits.
  void flush();
  // Writes what waits and closes both records: the next line opens its record
  // anew (a start page's history step may remove a site folder).
  void close();
  // Closes as close does; lines go to disk at once again until the next hold.
  void release() {
    close();
    holding_ = false;
  }

 private:
  struct Record {
    std::string path;
    std::unique_ptr<OutputFile> file;
    std::string waiting;
  };
  void write_waiting(Record& record);

  std::array<Record, 2> records_;
  bool holding_ = false;
  std::chrono::steady_clock::time_point oldest_{};
};

}  // namespace pagehaul
