#pragma once
#include <atomic>
#include <cstdint>

namespace pagehaul {

struct SessionState {
  // Set by a start, cleared as the driver's last step; read by the floating
  // window's animation and the list and update commands on the UI thread.
  std::atomic<bool> running{false};
  int64_t start_time = 0;  // seconds since the epoch, stamped by a start
};

}  // namespace pagehaul
