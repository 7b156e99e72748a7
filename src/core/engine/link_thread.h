#pragma once
// Handing out the work of a page: the link thread gives each file the page's plan
// names to a worker; the link queueing (run by the page thread) hands the page's
// links to other pages of the same site to the crawl queue.
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_parts.h"

namespace pagehaul {

class PagePlan;
struct PageParts;

// Thread body: waits for the link start signal, then dispatches the plan's files
// in their numbering order, never more at once than the thread count.
void link_thread(const PageParts& run);

// Runs on the page thread once the page's plan is made: hands the plan's
// same-site links (of the session's site) to the crawl queue.
void link_queueing(const PagePlan& plan, const EngineState& state, CrawlQueue& queue, const std::string& current_page);

// The links of a page the crawl takes: those that name the site (an empty site
// name admits nothing), are not the current page or contained in its address,
// and fit an address buffer; in page order.
std::vector<std::string> same_site_links(const std::vector<std::string>& links, std::string_view site,
                                         std::string_view current_page);

}  // namespace pagehaul
