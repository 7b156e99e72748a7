#include "engine/page_prefetch.h"

#include "context.h"
#include "engine/http_client.h"
#include "engine/owner.h"

namespace pagehaul {

static_assert(kPrefetchPages == std::tuple_size_v<decltype(EngineState::prefetch_threads)> &&
                  kPrefetchPages == std::tuple_size_v<decltype(EngineState::prefetch_connections)>,
              "one thread and one set of kept connections per page fetched ahead");

namespace {

bool stopped() { return current_stop_token().stop_requested(); }

// One body into the cache; an error answer is remembered as such. Anything else
// that goes wrong leaves the page to fetch it itself.
void prefetch_one(Context& ctx, const std::string& address, std::size_t slot) {
  EngineState& state = ctx.engine;
  HttpOptions options;
  options.extra_ca_file = state.extra_ca_file;
  options.share = &state.http_share;
  options.connections = &state.prefetch_connections[slot];
  // No watchdog times this thread: curl's own time-out stands in for it.
  options.total_timeout_ms = static_cast<long>(ctx.timings.network_timeout_seconds) * 1000;
  HttpClient http;
  if (!http.open(address, options)) return;
  if (const long status = http.status(); status >= 400) {
    state.cache.keep_error(address, status);
    return;
  }
  int64_t size = -1;
  if (!http.size(size)) size = -1;
  std::string body;
  char block[64 * 1024];
  int64_t n = 0;
  while ((n = http.read(block, sizeof block)) > 0) {
    if (body.size() + static_cast<std::size_t>(n) > kPageBodyMax) return;
    body.append(block, static_cast<std::size_t>(n));
  }
  if (n < 0 || stopped() || body.empty()) return;
  std::string final_url = http.effective_url();
  if (final_url.empty()) final_url = address;
  state.cache.keep_bytes(address, final_url, size, body);
}

}  // namespace

void start_page_prefetch(Context& ctx) {
  EngineState& state = ctx.engine;
  Owner* owner = state.job.owner;
  if (!owner) return;
  std::size_t slot = 0;
  for (std::string& address : owner->next_pages(kPrefetchPages)) {
    if (stopped() || slot >= state.prefetch_threads.size()) return;
    if (state.cache.find(address)) continue;
    // The threads of the page before have ended (they were part of its work).
    const std::size_t i = slot++;
    auto thread = start_counted(ctx.threads, state.work,
                                [&ctx, i, address = std::move(address)] { prefetch_one(ctx, address, i); });
    if (!thread) return;
    state.prefetch_threads[i].set(std::move(thread));
  }
}

}  // namespace pagehaul
