#pragma once
// Resource workers: one per worker slot, each downloading one resource into its
// slot buffer and saving it below its kind folder; and the resource dispatcher,
// which hands the pictures of the follow-on list to workers in slot 0.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/crawl_state.h"

namespace pagehaul {

struct Context;

// The request lines sent with a picture request, in this order.
inline constexpr const char* kPictureRequestHeaders[] = {
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-powerpoint, application/msword, */*",
    "Referer: %s",
    "Accept-Language: zh-cn",
    "Accept-Encoding: gzip, deflate",
    "User-Agent: Mozilla/4.0",
    "Connection: Keep-Alive",
};

// Thread body of a worker; owns the job. 1 = saved, already taken or skipped by
// a size limit; 0 = failed.
int32_t resource_worker(Context& ctx, std::unique_ptr<ResourceJob> job);

// Thread body of the resource dispatcher. 1 = list worked off, 0 = ended early.
int32_t resource_dispatcher(Context& ctx);

enum class Dispatch { kStarted, kCreateFailed, kStopped };
// Claims the first free slot among 0..slot_count-1 under the slot lock (polling
// every slot-poll interval as long as it takes, unless the calling thread is
// stopped), copies the address into it and starts a worker there with the job.
Dispatch dispatch_to_free_slot(Context& ctx, int slot_count, std::unique_ptr<ResourceJob> job);

}  // namespace pagehaul
