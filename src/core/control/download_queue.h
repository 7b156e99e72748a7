#pragma once
// The download queue file (urllist.txt): entries ended by 0x03, level markers
// ("%d" then 0x07). Appended at the end only; read by an offset kept in the
// crawl position. Addresses holding 0x03, 0x07, NUL, CR or LF are never written.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/address_bytes.h"
#include "engine/owner.h"

namespace pagehaul {

struct Context;

// The next address, or nullopt (queue end, missing file, unterminated entry).
// Advances the read offset and may set the current level.
std::optional<std::string> queue_take_next(Context& ctx);

// Up to max addresses that wait behind the read offset, in the order they will
// be taken, without taking them (level markers passed over). Empty after Stop.
std::vector<std::string> queue_peek(const Context& ctx, std::size_t max);

// Whether the address already waits in the queue (an empty address and the
// start address count as contained).
bool queue_contains(const Context& ctx, std::string_view address);

enum class QueueAppend { kAppended, kOpenFailed, kWriteFailed, kRefused };
// Appends one crawl link, writing the marker of the next level first when the
// written level equals the current level. A failed write deletes the file.
// After Stop (queue_close_for_stop) nothing is appended: kOpenFailed, so the
// link queueing ends there.
QueueAppend queue_append_link(Context& ctx, std::string_view address);

// The page thread's crawl queue: the queue file and the crawl position of ctx.
class CrawlQueueFile final : public CrawlQueue {
 public:
  explicit CrawlQueueFile(Context& ctx) : ctx_(ctx) {}
  bool page_names_site() const override;
  // Each link not yet waiting is appended (queue_append_link) until one cannot
  // be written; once all are handled the crawl position says the page's links
  // are queued.
  void queue_links(const std::vector<std::string>& links) override;

 private:
  Context& ctx_;
};

// Rewrites the file with the level-1 marker and one entry per storable address.
bool queue_write_list(const Context& ctx, const std::vector<std::string>& addresses);

// Appends one entry; a missing file is created with the level-1 marker first.
bool queue_append_entry(const Context& ctx, std::string_view address);

// How many entries wait behind the read offset (for a progress display; any thread).
int32_t queue_pending_count(const Context& ctx);

bool queue_truncate(const Context& ctx);
// Stop: no page is taken and no link appended any more, and the file goes.
// UI thread.
void queue_close_for_stop(Context& ctx);
// A new Start or list run: the queue may be used again. UI thread (or the
// timer thread of a headless window).
void queue_reopen_after_stop(Context& ctx);
bool queue_closed_by_stop(const Context& ctx);
bool queue_exists(const Context& ctx);
void queue_delete(const Context& ctx);

}  // namespace pagehaul
