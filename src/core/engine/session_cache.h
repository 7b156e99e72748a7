#pragma once
// What a session has fetched, by address, so that later pages of the session
// take shared files (stylesheets, scripts, pictures every page shows) from here
// instead of asking the server again. The bytes as received are kept as files in
// a private folder of the session, removed when the session ends; error answers
// are remembered too. What each page saves stays the same: a page that takes a
// file from here saves it under its own name and number as if it had fetched it.
//
// Every method may be called on any thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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
  // Fetching ahead: claims url for the caller to fetch; false when it is kept
  // already or another thread has claimed it. The claim ends with unclaim,
  // whether the bytes were kept or not.
  bool claim(const std::string& url);
  void unclaim(const std::string& url);

  // A claim held for the length of one fetch, ended however the fetch ends.
  class Claim {
   public:
    Claim(SessionCache& cache, std::string url) : cache_(cache), url_(std::move(url)), held_(cache.claim(url_)) {}
    // Takes over a claim the caller made with claim().
    struct Adopt {};
    Claim(SessionCache& cache, std::string url, Adopt) : cache_(cache), url_(std::move(url)), held_(true) {}
    ~Claim() {
      if (held_) cache_.unclaim(url_);
    }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    explicit operator bool() const { return held_; }

   private:
    SessionCache& cache_;
    std::string url_;
    bool held_;
  };
  // find, after waiting (at most max) while another thread fetches url ahead.
  std::optional<Entry> find_when_fetched(const std::string& url, std::chrono::milliseconds max) const;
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
  mutable std::condition_variable unclaimed_;
  std::unordered_set<std::string> claimed_;
  std::string folder_;
  bool folder_ready_ = false;
  uint64_t next_ = 0;
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, std::string> saved_;  // path -> address
};

}  // namespace pagehaul
