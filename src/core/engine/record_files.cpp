#include "engine/record_files.h"

namespace pagehaul {

void RecordFiles::append(int pane, const std::string& path, std::string_view text) {
  Record& record = records_[pane == 0 ? 0 : 1];
  if (record.path != path || !record.file) {
    // Lines of the record before go to it first, in their order.
    write_waiting(record);
    record.path = path;
    record.file = std::make_unique<OutputFile>(path, OutputFile::Mode::kText, OutputFile::Open::kAppend);
  }
  // The text is lost when the record cannot be opened; it is tried again next line.
  if (!record.file->is_open()) {
    record.file.reset();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (records_[0].waiting.empty() && records_[1].waiting.empty()) oldest_ = now;
  record.waiting.append(text);
  if (!holding_ || record.waiting.size() >= kRecordLinesMax || now - oldest_ >= kRecordLinesAge) flush();
}

void RecordFiles::flush() {
  for (Record& record : records_) write_waiting(record);
}

void RecordFiles::write_waiting(Record& record) {
  if (record.waiting.empty()) return;
  std::string lines;
  lines.swap(record.waiting);
  if (!record.file) return;
  // A record removed since it was opened (the user cleared the save folder) is
  // opened anew; where its folder is gone too, the lines are lost with it.
  if (!record.file->still_named())
    record.file = std::make_unique<OutputFile>(record.path, OutputFile::Mode::kText, OutputFile::Open::kAppend);
  if (!record.file->is_open() || !record.file->write(lines) || !record.file->flush()) record.file.reset();
}

void RecordFiles::close() {
  flush();
  for (Record& record : records_) {
    record.file.reset();
    record.path.clear();
  }
}

}  // namespace pagehaul
