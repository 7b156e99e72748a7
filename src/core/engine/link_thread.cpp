/*
 * Turns a page's finished plan into work along two paths. One waits for the start signal, then
 * makes a job per planned file, which the session cache answers or a worker slot takes. The other
 * filters the plan's links by site and passes them to the crawl queue.
 */
#include "engine/link_thread.h"

#include <memory>

#include "engine/page_plan.h"
#include "engine/page_work.h"
#include "engine/resource_worker.h"
#include "engine/url_resolve.h"

namespace pagehaul {

namespace {
bool stopped() { return current_stop_token().stop_requested(); }
}  // namespace

void link_thread(const PageParts& run) {
  const PageWork& page = *run.page;
  if (page.job.address.empty() || !page.job.owner) return;
  if (!run.page->link_start.wait_for(run.timings.start_signal_wait)) return;
  // Read only after the wait succeeds; this copy shares ownership, so the list stays alive during
  // the loop.
  const std::shared_ptr<PagePlan> plan = page.plan;
  if (!plan) return;
  const int slot_count = run.state.settings.thread_count;
  for (PlannedFile& file : plan->files) {
    if (stopped()) return;
    auto job = std::make_unique<ResourceJob>();
    job->address = file.url;
    job->owner = page.job.owner;
    job->origin = 0;
    job->number = file.number;
    job->plan = plan;
    // Points into plan->files, so that list must not be resized while jobs use it.
    job->file = &file;
    // Asked first, so a file served here takes no slot.
    if (serve_from_session_cache(run, *job)) continue;
    // Any other result ends the loop, leaving the later files undispatched.
    if (dispatch_to_free_slot(run, slot_count, std::move(job)) != Dispatch::kStarted) return;
  }
}

std::vector<std::string> same_site_links(const std::vector<std::string>& links, std::string_view site,
                                         std::string_view current_page) {
  std::vector<std::string> out;
  // Without this, find would match an empty site in every link.
  if (site.empty()) return out;
  const std::string_view page = without_fragment(current_page);
  for (const std::string& link : links) {
    // The longest address let through has kAddressCapacity - 2 characters.
    if (link.size() >= kAddressCapacity - 1 || link.find(site) == std::string::npos) continue;
    // The page itself, and the pages its address contains (the site's home page
    // from a deeper page), are never queued again.
    if (page.find(link) != std::string_view::npos) continue;
    out.push_back(link);
  }
  return out;
}

void link_queueing(const PagePlan& plan, const EngineState& state, CrawlQueue& queue, const std::string& current_page) {
  queue.queue_links(same_site_links(plan.links, state.site_name.view(), current_page));
}

}  // namespace pagehaul
