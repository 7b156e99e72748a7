#include "engine/link_thread.h"

#include <memory>

#include "engine/page_plan.h"
#include "engine/resource_worker.h"
#include "engine/url_resolve.h"

namespace pagehaul {

namespace {
bool stopped() { return current_stop_token().stop_requested(); }
}  // namespace

void link_thread(EngineParts parts) {
  EngineState& state = parts.state;
  if (!state.job.address || !*state.job.address || !state.job.owner) return;
  if (!state.link_start.wait_for(parts.timings.start_signal_wait)) return;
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
    if (serve_from_session_cache(parts, *job)) continue;
    if (dispatch_to_free_slot(parts, slot_count, std::move(job)) != Dispatch::kStarted) return;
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

void link_queueing(const EngineState& state, CrawlQueue& queue, const std::string& current_page) {
  const std::shared_ptr<PagePlan> plan = state.plan;
  if (!plan) return;
  queue.queue_links(same_site_links(plan->links, state.site_name.view(), current_page));
}

}  // namespace pagehaul
