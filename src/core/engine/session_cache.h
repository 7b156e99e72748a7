#pragma once
// What a session has fetched, by address, so that later pages of the session
// take shared files (stylesheets, scripts, pictures every page shows) from here
// instead of asking the server again. The bytes as received are kept one after
// another in a single file that has no name (the disk gets it back when the
// session ends or the program does, however it ends); error answers are
// remembered too. What each page saves stays the same: a page that takes a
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

#include "base/address_key.h"
#include "base/key_table.h"
#include "engine/name_book.h"

namespace pagehaul {

class SessionCache {
 public:
  // Larger files are not kept (they are fetched again when named again).
  static constexpr int64_t kFileMax = 32ll * 1024 * 1024;
  // The bytes the cache holds at most at once: past it nothing more is kept
  // (a file named again is fetched again) until entries are dropped.
  static constexpr int64_t kBytesMax = 256ll * 1024 * 1024;

  struct Entry {
    long status = 0;        // an error status the server answered, else 0
    std::string final_url;  // where the bytes came from (after redirects)
    int64_t offset = 0;     // where the bytes as received begin in the cache's file
    int64_t length = 0;     // how many there are
    int64_t size = -1;      // the Content-Length the server gave, -1 unknown
    uint64_t session = 0;   // which session kept it: an older one's bytes are gone
    bool ok() const { return status == 0; }
  };

  explicit SessionCache(int64_t bytes_max = kBytesMax) : bytes_max_(bytes_max) {}
  ~SessionCache();
  // The folder the cache's unnamed file is made in (on first use). An empty name
  // switches the cache off.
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
  // find, after waiting while another thread fetches url ahead: as long as that
  // fetch takes (a lane's transfer ends when no bytes come for the network
  // time-out), or until the calling engine thread is asked to stop.
  std::optional<Entry> find_when_fetched(const std::string& url) const;
  // Keeps a copy of the file at source, which holds the bytes as received.
  void keep_file(const std::string& url, const std::string& final_url, int64_t size, const std::string& source);
  void keep_bytes(const std::string& url, const std::string& final_url, int64_t size, std::string_view bytes);
  // Keeps the whole of an open file (read from its start); the caller still owns it.
  void keep_open_file(const std::string& url, const std::string& final_url, int64_t size, int fd);
  // A file with no name beside the cache's, for bytes too many to hold in memory
  // while they arrive; -1 when the cache is off. The caller closes it.
  int open_scratch_file() const;
  void keep_error(const std::string& url, long status);
  // The ETag and Last-Modified the bytes kept for url came with, so the file
  // saved from them is asked for conditionally by a later run.
  void keep_validators(const std::string& url, const Validators& validators);
  Validators validators(const std::string& url) const;
  // The bytes of a kept entry into out; false when they cannot be read whole.
  bool read(const Entry& entry, std::string& out) const;
  // Forgets url's bytes and gives their room on disk back: a page's body once
  // the page has it (a page is taken from the queue once).
  void drop(const std::string& url);
  // The bytes of the entries kept now (their room on disk).
  int64_t bytes_held() const;
  // Which address's bytes this session last saved at a path: a later page that
  // saves the same file under the same name finds it there already.
  void note_saved(const std::string& path, const std::string& url);
  bool saved_at(const std::string& path, const std::string& url) const;

  // One worker at a time saves a file from the cache under a given path: two
  // workers of a page (a picture the page and its stylesheet both name) that
  // find the bytes kept at once would otherwise both write the file and both
  // log it new. Held around the look at saved_at, the write and note_saved;
  // nothing else is waited for under it.
  class SaveTurn {
   public:
    SaveTurn(SessionCache& cache, std::string path);
    ~SaveTurn();
    SaveTurn(const SaveTurn&) = delete;
    SaveTurn& operator=(const SaveTurn&) = delete;

   private:
    SessionCache& cache_;
    std::string path_;
  };
  // The end of a session: every entry forgotten, the file emptied.
  void clear();

 private:
  // Where one entry's bytes go: written outside the lock, so threads keeping
  // files write side by side.
  struct Room {
    int fd = -1;
    int64_t offset = 0;
    int64_t length = 0;
    uint64_t generation = 0;  // the session it was handed out in
  };
  // Room for length bytes of url at the end of the file (made on first use);
  // none when url is kept already or the cache is off or cannot make its file.
  std::optional<Room> reserve(const std::string& url, int64_t length);
  int64_t reserve_locked(int64_t length);
  // Records url once its bytes are written whole; a failed write only wastes its room.
  void add_written(const std::string& url, const std::string& final_url, int64_t size, const Room& room, bool written);
  mutable std::mutex mutex_;
  mutable std::condition_variable unclaimed_;
  std::unordered_set<std::string> claimed_;
  std::unordered_set<std::string> saving_;  // paths a SaveTurn holds
  mutable std::condition_variable turn_ended_;
  std::string folder_;
  int fd_ = -1;
  int64_t end_ = 0;   // the file's length, counting room handed out
  int64_t held_ = 0;  // room handed out and not given back
  const int64_t bytes_max_;
  uint64_t generation_ = 0;  // raised when a session's entries are dropped
  // By the address's key, in one array of 40-byte slots (key_table.h); the
  // final address is kept aside, only where it differs from the address (most
  // answers are not redirected): a site of many pages keeps one per file.
  // Every entry is of the current session (set_folder and clear drop them).
  struct Stored {
    int64_t offset = 0;
    int64_t size = -1;
    uint32_t length = 0;  // at most kFileMax
    int32_t status = 0;
  };
  KeyTable<AddressKey, Stored> entries_;
  std::unordered_map<AddressKey, std::string, AddressKeyHash> finals_;
  // Validators are written to the cache's file too (a few dozen bytes a file
  // that only its saving reads), each after its address's whole key: here is
  // only where, by 64 bits of that key. Two addresses that share those 64 bits
  // keep the later one's; the earlier one reads none (its key does not match).
  KeyTable<uint64_t, int64_t> validators_;
  // The path's 64 bits -> the address's 64 bits: a wrong answer would need
  // both to meet another's.
  KeyTable<uint64_t, uint64_t> saved_;
  // The entry as find answers it, its final address filled in.
  Entry answer_locked(const std::string& url, const AddressKey& key, const Stored& stored) const;
};

}  // namespace pagehaul
