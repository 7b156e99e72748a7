#pragma once
// What a session has fetched, by address, so that later pages of the session
// take shared files (stylesheets, scripts, pictures every page shows) from here
// instead of asking the server again. The bytes as received are kept as files in
// a private folder of the session, removed when the session ends; error answers
// are remembered too. What each page saves stays the same: a page that takes a
// file from here saves it under its own name and number as if it had fetched it.
//
// Every method may be called on any thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pagehaul {

class SessionCache {
 public:
  // Larger files are not kept (they are fetched again when named again).
  static constexpr int64_t kFileMax = 32ll * 1024 * 1024;

  struct Entry {
    long status = 0;         // an error status the server answered, else 0
    std::string final_url;   // where the bytes came from (after redirects)
    std::string path;        // the bytes as received
    int64_t size = -1;       // the Content-Length the server gave, -1 unknown
    bool ok() const { return status == 0; }
  };

  ~SessionCache();
  // The folder the cache keeps its files in (created, private, on first use). An
  // empty name switches the cache off.
  void set_folder(std::string folder);
  std::optional<Entry> find(const std::string& url) const;
  // Keeps a copy of the file at source, which holds the bytes as received.
  void keep_file(const std::string& url, const std::string& final_url, int64_t size, const std::string& source);
  void keep_bytes(const std::string& url, const std::string& final_url, int64_t size, std::string_view bytes);
  void keep_error(const std::string& url, long status);
  // Which address's bytes this session last saved at a path: a later page that
  // saves the same file under the same name finds it there already.
  void note_saved(const std::string& path, const std::string& url);
  bool saved_at(const std::string& path, const std::string& url) const;
  // The end of a session: every entry forgotten, the folder removed.
  void clear();

 private:
  // The path for the next kept file, creating the folder first; empty when off.
  std::string next_path_locked();
  mutable std::mutex mutex_;
  std::string folder_;
  bool folder_ready_ = false;
  uint64_t next_ = 0;
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, std::string> saved_;  // path -> address
};

}  // namespace pagehaul
