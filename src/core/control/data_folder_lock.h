#pragma once
// One download session at a time per data folder. Two sessions on one data
// folder share its download queue (urllist.txt): the second start would cut the
// first one's queue short and each would work off the other's pages. A session
// holds an exclusive lock on "session.lock" in the data folder from its start
// to its end; the file names the process that holds it.
#include <mutex>
#include <string>

namespace pagehaul {

inline constexpr char kSessionLockFile[] = "session.lock";

class DataFolderLock {
 public:
  enum class Claim {
    kClaimed,     // held now (also when it was held already)
    kBusy,        // another session holds it; holder() says which
    kUnwritable,  // the lock file cannot be made: the data folder cannot be written
  };

  DataFolderLock() = default;
  ~DataFolderLock() { release(); }
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // Takes the lock of data_folder without waiting. Any thread: Start runs on the
  // UI thread, the session's end (which releases) on its driver thread.
  Claim claim(const std::string& data_folder);
  // Lets the lock go (nothing when not held).
  void release();
  bool held() const;
  // After kBusy: "process 1234 (pagehaul-cli)", or "another process" when the
  // holder did not name itself yet.
  std::string holder() const;

 private:
  mutable std::mutex mutex_;
  int fd_ = -1;
  std::string holder_;
};

}  // namespace pagehaul
