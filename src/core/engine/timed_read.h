#pragma once
// One block read of the engine: fills up to max bytes (fewer only at the end of
// the body). The busy-since time is stamped before every network read and cleared
// after it, so each read is timed on its own and a slow but living transfer is
// never taken for a hung one.
#include <atomic>
#include <cstdint>

#include "base/format.h"
#include "engine/http_client.h"

namespace pagehaul {

// Bytes read (0 at the end of the body), -1 on failure.
int64_t timed_read(HttpClient& http, char* dest, std::size_t max, std::atomic<int64_t>& busy_since);

}  // namespace pagehaul
