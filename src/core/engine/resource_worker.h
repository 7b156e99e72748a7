#pragma once
// Resource workers: one per worker slot, each downloading one planned file and
// saving it below its kind folder; and the resource dispatcher, which hands the
// files that saved stylesheets name to workers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/name_book.h"

#include "engine/crawl_state.h"

namespace pagehaul {

struct PageParts;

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

// The request lines a worker sends for a planned file at address.
std::vector<std::string> request_headers_for(const PlannedFile& file, const std::string& address);
// The lines that ask for a saved file only if it changed (none when nothing is known).
void add_condition_headers(const Validators& known, std::vector<std::string>& headers);
// A page or file the server no longer has (404, 410) that the copy holds: the
// copy keeps it, both records say so, and it is counted gone.
void report_gone(Owner& owner, const std::string& address, const std::string& save_path, long status, bool page);

// A media file that begins like a page is the server's error or login page
// under the file's name. Page-support files and SVG pictures are text themselves.
bool is_page_instead_of(const PlannedFile& file, const char* first_bytes, int64_t n);

// A stylesheet is rewritten in memory: one larger than this is refused.
inline constexpr std::size_t kStylesheetMax = 8u * 1024 * 1024;

// Thread body of a worker; owns the job. Marks the job's planned file saved or
// failed, and reports why it failed on the owner's verbose channel.
void resource_worker(const PageParts& run, std::unique_ptr<ResourceJob> job);

// A file an earlier page of the session fetched is served on the calling thread,
// without a worker: saved (or failed) exactly as a worker would. False when the
// session has not fetched it.
bool serve_from_session_cache(const PageParts& run, ResourceJob& job);

// Thread body of the resource dispatcher: hands every follow-on file of the plan
// not yet handed out to a worker (in any free slot; in slot 0 with classic
// timing), until none is left.
void resource_dispatcher(const PageParts& run, std::shared_ptr<PagePlan> plan);

// Starts a resource dispatcher for the plan unless one runs. Called on a worker
// thread after its stylesheet added follow-on files. False when it could not be created.
bool start_dispatcher_if_idle(const PageParts& run, const std::shared_ptr<PagePlan>& plan);

enum class Dispatch { kStarted, kCreateFailed, kStopped };
// Claims the first free slot among 0..slot_count-1 under the slot lock (waiting as
// long as it takes, unless the calling thread is stopped: woken by the end of a
// worker, or polling every slot-poll interval with classic timing), copies the
// address into it and starts a worker there with the job.
Dispatch dispatch_to_free_slot(const PageParts& run, int slot_count, std::unique_ptr<ResourceJob> job);

}  // namespace pagehaul
