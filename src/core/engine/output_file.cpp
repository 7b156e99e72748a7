/*
 * Stores bytes through a C stdio stream, with write() itself turning each LF into CR LF in text
 * mode.
 */
#include "engine/output_file.h"

#include <cstring>

namespace pagehaul {

bool OutputFile::open(const std::string& path, Mode mode, Open how) {
  close();
  mode_ = mode;
  // Both modes open the stream as binary, so no platform's C library adds a second CR.
  file_ = std::fopen(path.c_str(), how == Open::kAppend ? "ab" : "wb");
  return file_ != nullptr;
}

std::size_t OutputFile::write(const char* bytes, std::size_t n) {
  if (!file_) return 0;
  if (mode_ == Mode::kBinary) return std::fwrite(bytes, 1, n, file_);
  std::size_t done = 0;
  while (done < n) {
    const void* lf = std::memchr(bytes + done, '\n', n - done);
    const std::size_t run = lf ? static_cast<const char*>(lf) - (bytes + done) : n - done;
    if (run && std::fwrite(bytes + done, 1, run, file_) != run) return done;
    done += run;
    if (!lf) break;
    if (std::fwrite("\r\n", 1, 2, file_) != 2) return done;
    // The CR LF pair counts as one input byte: "a\nb" answers 3 while 4 bytes are stored.
    ++done;
  }
  return done;
}

bool OutputFile::close() {
  if (!file_) return true;
  const bool clean = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return clean && closed;
}

}  // namespace pagehaul
