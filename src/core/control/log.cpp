#include "control/log.h"

#include <cstring>
#include <mutex>

#include "base/utf8.h"
#include "control/context.h"
#include "engine/kinds.h"
#include "engine/save_paths.h"

namespace pagehaul {

namespace {

// The text as it fits the line buffer: up to a zero byte, at most kLogLineTextMax
// bytes, backed off to the start of a UTF-8 character when the cut falls inside one.
std::string_view fitted(std::string_view text) { return cut_utf8(until_zero(text), kLogLineTextMax); }

// The record files are the log's: every step on them takes the log lock.
void with_records(Context& ctx, void (RecordFiles::*step)()) {
  std::lock_guard<std::mutex> lock(ctx.log_lock);
  (ctx.engine.records.*step)();
}

}  // namespace

std::string record_file_path(const Context& ctx, int channel) {
  std::string path = ctx.engine.settings.save_root.str() + "/" + kBySiteFolder;
  const std::string_view site = ctx.engine.site_folder_name.view();
  // The same folder the page thread saves into: a name of dots never climbs up.
  if (!site.empty()) path += "/" + safe_component(site);
  path += "/";
  path += channel == 0 ? kDownloadRecordFile : kSaveRecordFile;
  return path;
}

void log(Context& ctx, std::string_view text, int channel, const LogPane& show) {
  const int pane = channel == 0 ? 0 : 1;
  std::string line(fitted(text));
  line += '\n';

  std::lock_guard<std::mutex> lock(ctx.log_lock);
  if (show) show(pane, line);
  ctx.engine.records.append(pane, record_file_path(ctx, pane), line);
}

void close_record_files(Context& ctx) { with_records(ctx, &RecordFiles::close); }
void hold_record_lines(Context& ctx) { with_records(ctx, &RecordFiles::hold); }
void flush_record_files(Context& ctx) { with_records(ctx, &RecordFiles::flush); }
void release_record_lines(Context& ctx) { with_records(ctx, &RecordFiles::release); }

}  // namespace pagehaul
