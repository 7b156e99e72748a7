#include "engine/page_thread.h"

#include <cstring>
#include <ctime>
#include <string>

#include "context.h"
#include "engine/address_naming.h"
#include "engine/engine_texts.h"
#include "engine/format.h"
#include "engine/http_client.h"
#include "engine/link_rewriter.h"
#include "engine/link_thread.h"
#include "engine/output_file.h"
#include "engine/owner.h"
#include "engine/page_text.h"
#include "engine/save_paths.h"
#include "engine/thread_control.h"
#include "engine/timed_read.h"

namespace pagehaul {

namespace {

constexpr std::size_t kPageBlock = 10'240;
constexpr std::size_t kPageReadStop = 1'013'760;  // stop reading past this total
constexpr std::size_t kPageContentMax = kPageBufferSize - 1;

bool stopped() { return current_stop_token().stop_requested(); }

// Replaces every occurrence of from by to, left to right.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

void write_record_header(const Context& ctx, const std::string& address) {
  char when[128] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(when, sizeof when, kRecordTimeFormat, &local);
  std::string header = format(kRecordHeader, address.c_str(), when);
  if (header.size() > 1023) header.resize(1023);
  const std::string folder = save_folder_path(ctx.engine.settings, ctx.engine.site_folder_name.view(), {});
  for (const char* name : {kDownloadRecordFile, kSaveRecordFile}) {
    OutputFile record(folder + "/" + name, OutputFile::Mode::kText, OutputFile::Open::kAppend);
    if (record.is_open()) record.write(header);
  }
}

// The page file's path relative to the save root.
std::string relative_page_path(const EngineState& state, std::string name) {
  for (const char* ext : {".aspx", ".asp", ".php", ".jsp"}) replace_all(name, ext, ".htm");
  const std::size_t dot = first_byte_of(name, '.');
  if (!name.empty() && dot != std::string::npos && dot > 0) {
    const std::size_t query = first_byte_of(name, '?');
    if (query != std::string::npos && query > 0) name.resize(query);
  } else {
    name = kDefaultPageName;
  }
  name = safe_component(name);
  if (state.settings.save_by_kind) return std::string(kByKindFolder) + "/" + name;
  // An empty site folder name (no start page named one yet) leaves the page in the mode folder.
  const std::string_view site = state.site_folder_name.view();
  if (site.empty()) return std::string(kBySiteFolder) + "/" + name;
  return std::string(kBySiteFolder) + "/" + safe_component(site) + "/" + name;
}

}  // namespace

int32_t page_thread(Context& ctx) {
  EngineState& state = ctx.engine;
  JobRecord& job = state.job;
  if (!job.address || !job.owner) return 0;
  const std::string address(job.address, strnlen(job.address, kAddressCapacity - 1));
  if (address.empty()) return 0;
  Owner& owner = *job.owner;

  owner.log(format(kPageStartLine, address.c_str()), kDownloadLog);

  HttpClient http;
  HttpOptions options;
  options.extra_ca_file = state.extra_ca_file;
  state.page_busy_since.store(now_seconds());
  const bool opened = http.open(address, options);
  state.page_busy_since.store(0);
  if (!opened) {
    close_download(state, &http, true, nullptr);
    return 0;
  }

  // Read straight into the page buffer; the content always keeps a zero byte behind it.
  char* page = state.page_buffer.get();
  if (!page) {
    close_download(state, &http, true, nullptr);
    return 0;
  }
  char block[kPageBlock];
  std::size_t total = 0;
  int64_t n = timed_read(http, block, kPageBlock, state.page_busy_since);
  while (n > 0) {
    const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(n), kPageContentMax - std::min(total, kPageContentMax));
    std::memcpy(page + total, block, keep);
    total += keep;
    page[total] = '\0';
    if (total > kPageReadStop) break;
    n = timed_read(http, block, kPageBlock, state.page_busy_since);
  }
  if (n < 0 || stopped()) {
    close_download(state, &http, true, nullptr);
    return 0;
  }
  if (total == 0) {
    owner.log(kPageEmptyLine, kDownloadLog);
    close_download(state, &http, true, nullptr);
    return 0;
  }

  std::string page_file_name;
  std::string without_scheme;
  if (auto split = split_page_address(address)) {
    if (split->host.empty()) {
      close_download(state, &http, true, nullptr);
      return 0;
    }
    state.host_name.set(split->host);
    // Every address of a list is a start page of its own: its pages must not
    // land in the folder of whatever site was crawled before.
    if (ctx.crawl.current_level == 0 || ctx.crawl.queue_state == kListRun)
      state.site_name.set(site_name_rule(split->host));
    state.base_address.set(split->base);
    state.page_folder_address.set(split->page_folder);
    page_file_name = split->page_file_name;
    without_scheme = address.substr(static_cast<std::size_t>(prefix_match(address.c_str(), kSchemeList)));
  }

  link_queueing(ctx, address);
  if (stopped()) {
    close_download(state, &http, true, nullptr);
    return 0;
  }
  owner.log(format(kDownloadingLine, without_scheme.c_str()), kDownloadLog);

  {
    // The log reads the site folder name (for its record files) on other threads.
    std::lock_guard lock(ctx.log_lock);
    state.site_folder_name.set(state.site_name.view());
  }
  const EffectiveSettings& settings = state.settings;
  make_save_folder(settings, {}, {});
  if (!settings.save_by_kind) {
    make_save_folder(settings, state.site_folder_name.view(), {});
    write_record_header(ctx, address);
  }
  const std::string site = settings.save_by_kind ? std::string() : state.site_folder_name.str();
  for (Kind kind : kFolderCreationOrder)
    if (job.kinds[kind]) make_save_folder(settings, site, kKinds[kind].folder);

  const std::string relative = relative_page_path(state, page_file_name);

  if (job.kinds[kPages]) {
    const std::string full = unique_file_path(settings.save_root.str() + "/" + relative);
    OutputFile out(full, OutputFile::Mode::kText);
    if (!out.is_open() || stopped()) {
      close_download(state, &http, true, &out);
      return 0;
    }
    // Closing first: a write that fails only when flushed is a failed save too.
    if (rewrite_links(page, out, RewriteMode::kPage, state) == 0 || !out.close() || stopped()) {
      close_download(state, &http, true, &out);
      return 0;
    }
    // Counted only once the bytes are on disk: a full disk shows up at the close.
    if (!out.close()) {
      close_download(state, &http, true, nullptr);
      return 0;
    }
    state.pages_saved.fetch_add(1);
    state.files_saved.fetch_add(1);
    owner.log(format(kSavedToLine, full.c_str()), kSaveLog);
    owner.log(kPageDoneLine, kDownloadLog);
  }

  close_download(state, &http, false, nullptr);
  if (stopped()) return 0;
  state.text_start.set();
  state.link_start.set();

  if (job.kinds[kText]) {
    auto text = ctx.threads.start([&ctx] { text_thread(ctx); });
    if (!text) return 0;
    state.text_thread.set(std::move(text));
  }
  auto link = ctx.threads.start([&ctx] { link_thread(ctx); });
  if (!link) return 0;
  state.link_thread.set(std::move(link));
  return 1;
}

}  // namespace pagehaul
