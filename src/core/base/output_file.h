#pragma once
// A file opened for writing, in binary mode or in text mode. Text mode stores each
// LF byte as CR LF, as the saved pages, page texts and record files have it.
//
// A new file (Open::kTruncate) is written unnamed, or beside its final name
// where a file has it already, and takes that name only when it is whole: a full disk, a file-size limit or a cut
// transfer never leave a part under the final name. Below the save root (from the mode folder on, see
// split_at_mode_folder) no symbolic link is followed, neither a folder nor the file itself: such a file fails with
// ELOOP.
//
// A download that may stop part-way is written under a fixed hidden name
// beside its final name instead (open_partial, partial_name): when it breaks
// off, the bytes stay there (keep_partial) for a later transfer to continue.
#include <cstddef>
#include <cstdio>
#include <string>

namespace pagehaul {

class OutputFile {
 public:
  enum class Mode { kBinary, kText };
  enum class Open { kTruncate, kAppend };

  OutputFile() = default;
  OutputFile(const std::string& path, Mode mode, Open open = Open::kTruncate) { this->open(path, mode, open); }
  // Closes as close() does: a file whose writes all went through takes its name.
  ~OutputFile() { close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool open(const std::string& path, Mode mode, Open open = Open::kTruncate);
  bool is_open() const { return file_ != nullptr; }
  // Answers the number of input bytes stored (fewer than n on a failed write).
  // After a failed write nothing more is stored.
  std::size_t write(const char* bytes, std::size_t n);
  bool write(const std::string& bytes) { return write(bytes.data(), bytes.size()) == bytes.size(); }
  // Closes the file; a new file takes its final name. Answers false when a byte
  // written could not be stored (buffered bytes meet a full disk or a file-size
  // limit only here) or the name could not be taken: the file is removed then.
  bool close();
  // Hands what was written to the system (an appended record line is in the file
  // when the call returns). False when that failed.
  bool flush();
  // Closes and removes a new file that is not whole (a stop, a failed transfer).
  void discard();

  // Opens path's partial for a download: its first keep bytes stay and the
  // writes continue after them (keep 0 starts it anew). False when the partial
  // holds fewer than keep bytes, or on the errors open() has. A partial that
  // another program is writing is not shared: this file is then written under
  // a name of its own, as open() does, and partial() is false.
  bool open_partial(const std::string& path, int64_t keep);
  // Whether the open file is path's partial (what keep_partial() can leave).
  bool partial() const { return partial_; }
  // Closes a partial that is not whole and leaves it under its hidden name for
  // a later transfer (any other new file is removed, as discard() does).
  void keep_partial();
  // The hidden name of the partial a download to a file of this name leaves.
  static std::string partial_name(const std::string& name);
  // The size of the partial beside path (-1 when there is none, or it is not a
  // plain file), and its removal. Links below the save root are not followed.
  static int64_t partial_size(const std::string& path);
  static void remove_partial(const std::string& path);

  // Whether the open file still has a name on disk (a removed record is not).
  bool still_named() const;

  // The errno of the first failure (open, write, close), 0 when none.
  int error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  void finish(bool keep);
  // Names an unnamed new file (final_name_), while it is still open.
  bool link_unnamed();
  void forget_folder();
  // Forgets the file before and opens the folder of path (name: its last
  // component) for a new one; -1, with error() set, when it cannot be opened.
  int start_open(const std::string& path, Mode mode, std::string& name);

  std::FILE* file_ = nullptr;
  Mode mode_ = Mode::kBinary;
  int dir_fd_ = -1;        // the folder of the file, while a new file waits for its name
  std::string temp_name_;  // the name it is written under meanwhile
  std::string final_name_;
  std::string path_;
  int error_ = 0;
  bool partial_ = false;  // temp_name_ is the fixed partial name
  bool unnamed_ = false;  // written without a name (O_TMPFILE) until close links it
};

// What a failure number means for the user, in the log's words ("磁盘已满").
std::string write_error_text(int error);

}  // namespace pagehaul
