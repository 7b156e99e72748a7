#pragma once
// A file opened for writing, in binary mode or in text mode. Text mode stores each
// LF byte as CR LF, as the saved pages, page texts and record files have it.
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
  ~OutputFile() { close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool open(const std::string& path, Mode mode, Open open = Open::kTruncate);
  bool is_open() const { return file_ != nullptr; }
  // Answers the number of input bytes stored (fewer than n on a failed write).
  std::size_t write(const char* bytes, std::size_t n);
  bool write(const std::string& bytes) { return write(bytes.data(), bytes.size()) == bytes.size(); }
  // Closes the file. Answers false when a byte written could not be stored
  // (buffered bytes meet a full disk or a file-size limit only here).
  bool close();

 private:
  std::FILE* file_ = nullptr;
  Mode mode_ = Mode::kBinary;
};

}  // namespace pagehaul
