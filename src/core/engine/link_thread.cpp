#include "engine/link_thread.h"

#include <memory>

#include "context.h"
#include "control/download_queue.h"
#include "engine/page_plan.h"
#include "engine/resource_worker.h"
#include "engine/url_resolve.h"

namespace pagehaul {

namespace {
bool stopped() { return current_stop_token().stop_requested(); }
}  // namespace

void link_thread(Context& ctx) {
  EngineState& state = ctx.engine;
  if (!state.job.address || !*state.job.address || !state.job.owner) return;
  if (!state.link_start.wait_for(ctx.timings.start_signal_wait)) return;
  const std::shared_ptr<PagePlan> plan = state.plan;
  if (!plan) return;
  const int slot_count = state.settings.thread_count;
  for (PlannedFile& file : plan->files) {
    if (stopped()) return;
    auto job = std::make_unique<ResourceJob>();
    job->address = file.url;
    job->owner = state.job.owner;
    job->origin = 0;
    job->number = file.number;
    job->plan = plan;
    job->file = &file;
    if (serve_from_session_cache(ctx, *job)) continue;
    if (dispatch_to_free_slot(ctx, slot_count, std::move(job)) != Dispatch::kStarted) return;
  }
}

std::vector<std::string> same_site_links(const std::vector<std::string>& links, std::string_view site,
                                         std::string_view current_page) {
  std::vector<std::string> out;
  if (site.empty()) return out;
  const std::string_view page = without_fragment(current_page);
  for (const std::string& link : links) {
    if (link.size() >= kAddressCapacity - 1 || link.find(site) == std::string::npos) continue;
    // The page itself, and the pages its address contains (the site's home page
    // from a deeper page), are never queued again.
    if (page.find(link) != std::string_view::npos) continue;
    out.push_back(link);
  }
  return out;
}

void link_queueing(Context& ctx, const std::string& current_page) {
  CrawlPosition& crawl = ctx.crawl;
  if (crawl.queue_state == kListRun) return;
  if (crawl.current_level >= crawl.depth_limit && crawl.depth_limit <= 9) return;
  const std::shared_ptr<PagePlan> plan = ctx.engine.plan;
  if (!plan) return;

  for (const std::string& address : same_site_links(plan->links, ctx.engine.site_name.view(), current_page)) {
    if (queue_contains(ctx, address)) continue;
    switch (queue_append_link(ctx, address)) {
      case QueueAppend::kOpenFailed:
      case QueueAppend::kWriteFailed:
        return;
      case QueueAppend::kAppended:
      case QueueAppend::kRefused:
        break;
    }
  }
  crawl.queue_state = kLinksQueued;
}

}  // namespace pagehaul
