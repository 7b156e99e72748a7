#include "engine/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>

#include "engine/engine_thread.h"
#include "engine/fetch_retry.h"
#include "engine/url_resolve.h"

namespace pagehaul {

namespace {

// Redirect chains longer than this fail the open.
constexpr long kMaxRedirects = 10;
// Upper bound of one wait for network activity. curl shortens it to its own
// timers (time-outs, resolver, retries); a stop request wakes it at once, so a
// call blocks here only while the server is silent and nobody stops it.
constexpr int kPollMs = 60 * 60 * 1000;
// A paused transfer resumes once the reader has left this much room.
constexpr std::size_t kResumeRoom = HttpClient::kBufferCapacity / 2;
// A body's first buffer: one of curl's blocks.
constexpr std::size_t kFirstCapacity = CURL_MAX_WRITE_SIZE;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool has_prefix_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// A Content-Length value: digits only, else -1.
int64_t parse_length(std::string_view value) {
  if (value.empty() || value.size() > 18) return -1;
  int64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string_view header_name(std::string_view line) {
  const std::size_t colon = line.find(':');
  return trim(colon == std::string_view::npos ? line : line.substr(0, colon));
}

bool read_whole_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// Everything here runs on the one thread that uses the client; the only call
// made from another thread is the stop request's curl_multi_wakeup.
HttpConnections::HttpConnections() {
  init_curl_once();
  multi_ = curl_multi_init();
}

HttpConnections::~HttpConnections() {
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void* HttpConnections::multi() const { return multi_; }

struct HttpClient::Impl {
  CURLM* multi = nullptr;
  bool owns_multi = true;  // false: borrowed from HttpConnections, kept open
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  std::string ca_blob;
  char error_text[CURL_ERROR_SIZE] = {};

  // Body bytes between the write callback and read(). It grows as a body needs,
  // up to kBufferCapacity: most bodies are a few kilobytes, and a buffer of the
  // full size is mapped and unmapped by the allocator for every fetch.
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t peak = 0;
  bool paused = false;
  std::atomic<int64_t>* progress_clock = nullptr;
  std::atomic<int64_t>* received = nullptr;  // the session's tally of body bytes

  // Header block being received (each response of a redirect chain has one).
  long block_status = 0;
  bool block_has_location = false;
  bool block_has_transfer_encoding = false;
  int64_t block_length = -1;
  bool block_length_conflict = false;

  bool headers_done = false;  // the final response's headers are in
  int64_t content_length = -1;
  bool transfer_done = false;
  CURLcode transfer_result = CURLE_OK;
  bool failed = false;   // the multi handle failed: this transfer is over
  bool stopped = false;  // a stop request was seen: every later call fails

  // A session's manners (null: a plain fetch).
  HttpShare* share = nullptr;
  std::atomic<int64_t>* busy_clock = nullptr;
  HostPoliteness::Ticket ticket;  // the host's connection, held until release
  std::string block_retry_after;  // the Retry-After of the header block being received
  bool robots_refused = false;
  std::string refusal;  // why the open was refused before any request

  // What a broken body needs to go on from where it broke (Range). Kept
  // across the releases of one fetch.
  std::string fetch_url;
  HttpOptions fetch_options;
  int tries_used = 0;
  int64_t delivered = 0;  // body bytes handed to the reader
  bool block_encoded = false;
  int64_t block_range_start = -1;
  std::string block_validator;  // a strong ETag, else Last-Modified
  // The final response's validators as sent, for a conditional request next time.
  std::string block_etag;
  std::string block_last_modified;

  ~Impl() { release(); }

  std::size_t buffered() const { return end - begin; }

  // Room for len more bytes behind the buffered ones (within kBufferCapacity,
  // which the caller has checked): the bytes move to the front, into a larger
  // buffer when they would not fit.
  void make_room(std::size_t len) {
    const std::size_t need = buffered() + len;
    if (need > capacity) {
      std::size_t grown = capacity == 0 ? kFirstCapacity : capacity;
      while (grown < need) grown *= 2;
      grown = std::min(grown, kBufferCapacity);
      std::unique_ptr<char[]> larger(new char[grown]);
      if (buffered() > 0) std::memcpy(larger.get(), buffer.get() + begin, buffered());
      buffer = std::move(larger);
      capacity = grown;
    } else if (buffered() > 0) {
      std::memmove(buffer.get(), buffer.get() + begin, buffered());
    }
    end = buffered();
    begin = 0;
  }

  void release() {
    if (easy) {
      if (multi) curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
      easy = nullptr;
    }
    if (multi && owns_multi) curl_multi_cleanup(multi);
    multi = nullptr;
    owns_multi = true;
    curl_slist_free_all(header_list);
    header_list = nullptr;
    ca_blob.clear();
    begin = end = 0;
    paused = false;
    block_status = 0;
    block_has_location = block_has_transfer_encoding = block_length_conflict = false;
    block_length = -1;
    headers_done = false;
    content_length = -1;
    transfer_done = false;
    transfer_result = CURLE_OK;
    failed = false;
    block_retry_after.clear();
    block_encoded = false;
    block_range_start = -1;
    block_validator.clear();
    block_etag.clear();
    block_last_modified.clear();
    ticket.release();
  }

  bool usable() const { return !stopped && !current_stop_token().stop_requested(); }

  // The last header block seen is the final response's.
  void finish_headers() {
    if (headers_done) return;
    headers_done = true;
    content_length = (block_has_transfer_encoding || block_length_conflict) ? -1 : block_length;
  }

  // Called by curl on the client's thread, once per header line.
  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    const size_t len = size * count;
    if (self->headers_done) return len;  // trailers of a chunked body
    std::string_view line = trim(std::string_view(data, len));
    if (has_prefix_nocase(line, "HTTP/")) {
      self->block_status = 0;
      self->block_has_location = self->block_has_transfer_encoding = self->block_length_conflict = false;
      self->block_length = -1;
      self->block_retry_after.clear();
      self->block_encoded = false;
      self->block_range_start = -1;
      self->block_validator.clear();
      self->block_etag.clear();
      self->block_last_modified.clear();
      auto space = line.find(' ');
      if (space != std::string_view::npos) {
        auto code = trim(line.substr(space + 1)).substr(0, 3);
        int64_t n = parse_length(code);
        self->block_status = n < 0 ? 0 : static_cast<long>(n);
      }
      return len;
    }
    if (line.empty()) {
      // End of a block. Interim answers and redirects that curl follows are
      // not the final response; a redirect curl refuses ends the transfer.
      const long s = self->block_status;
      const bool interim = s >= 100 && s < 200;
      const bool redirect = s >= 300 && s < 400 && self->block_has_location;
      if (!interim && !redirect) self->finish_headers();
      return len;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return len;
    auto name = trim(line.substr(0, colon));
    auto value = trim(line.substr(colon + 1));
    if (iequals(name, "Location")) {
      if (!value.empty()) self->block_has_location = true;
    } else if (iequals(name, "Retry-After")) {
      self->block_retry_after = std::string(value);
    } else if (iequals(name, "Content-Encoding")) {
      self->block_encoded = !value.empty() && !iequals(value, "identity");
    } else if (iequals(name, "Content-Range")) {
      // "bytes FIRST-LAST/LENGTH"
      if (has_prefix_nocase(value, "bytes ")) {
        const std::string_view range = trim(value.substr(6));
        self->block_range_start = parse_length(range.substr(0, range.find('-')));
      }
    } else if (iequals(name, "ETag")) {
      if (!has_prefix_nocase(value, "W/")) self->block_validator = std::string(value);
      self->block_etag = std::string(value);
    } else if (iequals(name, "Last-Modified")) {
      if (self->block_validator.empty()) self->block_validator = std::string(value);
      self->block_last_modified = std::string(value);
    } else if (iequals(name, "Transfer-Encoding")) {
      self->block_has_transfer_encoding = true;
    } else if (iequals(name, "Content-Length")) {
      int64_t n = parse_length(value);
      if (n < 0 || (self->block_length >= 0 && self->block_length != n)) self->block_length_conflict = true;
      self->block_length = n;
    }
    return len;
  }

  // Called by curl on the client's thread with up to CURL_MAX_WRITE_SIZE decoded
  // body bytes. Pausing keeps them in curl until the reader makes room.
  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    const size_t len = size * count;
    self->finish_headers();
    if (len == 0) return 0;
    self->note_progress();
    if (self->begin == self->end) self->begin = self->end = 0;
    if (len > kBufferCapacity - self->buffered()) {
      if (self->buffered() == 0) return 0;  // larger than the whole buffer: cannot happen with curl's block size
      self->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (self->end + len > self->capacity) self->make_room(len);
    std::memcpy(self->buffer.get() + self->end, data, len);
    self->end += len;
    self->peak = std::max(self->peak, self->buffered());
    return len;
  }

  // Bytes arrived: the wait for them is over. Compare-and-swap, so that a clock
  // the watchdog has just set to 0 stays 0.
  void note_progress() {
    if (!progress_clock) return;
    int64_t seen = progress_clock->load();
    const auto now = static_cast<int64_t>(std::time(nullptr));
    if (seen > 0 && seen != now) progress_clock->compare_exchange_strong(seen, now);
  }

  // The request lines: the caller's, then the session's default and the
  // user's own, each name once (the user's win); the agent goes by its option.
  bool add_header_lines(const HttpOptions& options, const NetworkOptions* session) {
    std::vector<std::string_view> lines;
    for (const std::string& raw : options.headers) lines.push_back(raw);
    if (session) {
      lines.push_back(kDefaultAcceptLanguage);
      for (const std::string& raw : session->headers) lines.push_back(raw);
    }
    std::vector<std::string> kept;
    for (std::string_view line : lines) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
      if (line.empty()) continue;
      // A line break inside a line would smuggle in further request lines.
      if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
      const std::string_view name = header_name(line);
      if (session && iequals(name, "User-Agent")) continue;
      if (session)
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&](const std::string& k) { return iequals(header_name(k), name); }),
                   kept.end());
      kept.emplace_back(line);
    }
    for (const std::string& line : kept) {
      curl_slist* next = curl_slist_append(header_list, line.c_str());
      if (!next) return false;
      header_list = next;
    }
    return true;
  }

  bool configure(const std::string& url, const HttpOptions& options) {
    const NetworkOptions* session = share ? share->options() : nullptr;
    if (!add_header_lines(options, session)) return false;

    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    const std::string& agent = session ? session->user_agent : options.user_agent;
    if (!agent.empty()) set(CURLOPT_USERAGENT, agent.c_str());
    if (header_list) set(CURLOPT_HTTPHEADER, header_list);
    if (options.share && options.share->handle()) set(CURLOPT_SHARE, static_cast<CURLSH*>(options.share->handle()));
    if (options.connect_timeout_ms > 0) set(CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
    if (options.total_timeout_ms > 0) set(CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
    if (options.idle_timeout_ms > 0) {
      set(CURLOPT_LOW_SPEED_LIMIT, 1L);
      set(CURLOPT_LOW_SPEED_TIME, std::max(1L, options.idle_timeout_ms / 1000));
    }
    set(CURLOPT_HEADERFUNCTION, &Impl::on_header);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Impl::on_body);
    set(CURLOPT_WRITEDATA, this);
    error_text[0] = '\0';
    set(CURLOPT_ERRORBUFFER, error_text);
    if (session) configure_session(url, *session, set);
    std::string extra_ca = options.extra_ca_file;
    if (session && !session->ca_certificate.empty()) extra_ca = session->ca_certificate;
    if (ok && !extra_ca.empty()) ok = add_ca_file(extra_ca);
    return ok;
  }

  // Cookies, logins and certificates of the session.
  template <class Set>
  void configure_session(const std::string& url, const NetworkOptions& session, Set& set) {
    set(CURLOPT_COOKIEFILE, "");  // the cookie engine on, its store in the share
    if (const auto parts = address_parts(url)) {
      if (const auto login = share->login_for(parts->host_port)) {
        set(CURLOPT_USERNAME, login->first.c_str());
        set(CURLOPT_PASSWORD, login->second.c_str());
        set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
      }
    }
    if (session.netrc) set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    // As OpenSSL's own tools: these name the trusted certificates instead of
    // the system's.
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) set(CURLOPT_CAINFO, file);
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir) set(CURLOPT_CAPATH, dir);
    if (!session.ca_directory.empty()) set(CURLOPT_CAPATH, session.ca_directory.c_str());
    if (!session.check_certificate) {
      set(CURLOPT_SSL_VERIFYPEER, 0L);
      set(CURLOPT_SSL_VERIFYHOST, 0L);
    }
  }

  // Trusts the extra file on top of the system's bundle, never instead of it.
  bool add_ca_file(const std::string& path) {
    std::string extra;
    if (!read_whole_file(path, extra) || extra.empty()) return false;
    char* system_file = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CAINFO, &system_file);
    if (const char* chosen = std::getenv("SSL_CERT_FILE"); chosen && *chosen && share && share->options())
      system_file = const_cast<char*>(chosen);
    std::string bundle;
    if (system_file && read_whole_file(system_file, bundle)) {
      ca_blob = std::move(bundle);
      ca_blob += '\n';
    }
    ca_blob += extra;
    curl_blob blob{ca_blob.data(), ca_blob.size(), CURL_BLOB_NOCOPY};
    return curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
  }

  void collect_messages() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        transfer_done = true;
        transfer_result = msg->data.result;
      }
    }
  }

  // Runs the transfer until ready() holds or it ends. False when stopped or
  // when the multi handle fails.
  template <class Ready>
  bool drive(Ready ready) {
    StopToken& token = current_stop_token();
    CURLM* m = multi;
    token.set_waker([m] { curl_multi_wakeup(m); });
    bool ok = true;
    while (true) {
      // Checked after every wake: a stop request ends the call at once.
      if (token.stop_requested()) {
        stopped = true;
        ok = false;
        break;
      }
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        ok = false;
        break;
      }
      collect_messages();
      if (transfer_done || ready()) break;
      if (curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
        ok = false;
        break;
      }
    }
    // Cleared before the multi handle can go away: the stop request calls the
    // waker under the token's lock.
    token.set_waker(nullptr);
    if (!ok) failed = true;
    return ok;
  }

  void resume_if_room() {
    if (!paused || kBufferCapacity - buffered() < kResumeRoom) return;
    paused = false;
    // May call on_body at once with the data curl held back.
    if (curl_easy_pause(easy, CURLPAUSE_CONT) != CURLE_OK) failed = true;
  }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) { init_curl_once(); }

HttpClient::~HttpClient() = default;

// One request: the transfer is set up and driven until its final headers are in.
bool HttpClient::open_once(const std::string& url, const HttpOptions& options) {
  Impl& d = *impl_;
  if (options.connections && options.connections->multi()) {
    d.multi = static_cast<CURLM*>(options.connections->multi());
    d.owns_multi = false;
  } else {
    d.multi = curl_multi_init();
  }
  d.easy = curl_easy_init();
  if (!d.multi || !d.easy || !d.configure(url, options) || curl_multi_add_handle(d.multi, d.easy) != CURLM_OK) {
    d.release();
    return false;
  }
  d.peak = 0;
  d.received = options.received;
  if (!d.drive([&d] { return d.headers_done; })) return false;
  if (!d.headers_done) {
    // Ended before any final response: an error, or a body-less answer.
    if (!d.transfer_done || d.transfer_result != CURLE_OK) return false;
    d.finish_headers();
  }
  return true;
}

bool HttpClient::open(const std::string& url, const HttpOptions& options) {
  Impl& d = *impl_;
  d.release();
  d.robots_refused = false;
  d.refusal.clear();
  d.share = options.share;
  d.busy_clock = options.busy_clock;
  d.fetch_url = url;
  d.fetch_options = options;
  d.tries_used = 0;
  d.delivered = 0;
  if (!d.usable()) return false;
  if (!has_prefix_nocase(url, "http://") && !has_prefix_nocase(url, "https://")) return false;
  const NetworkOptions* session = d.share ? d.share->options() : nullptr;
  if (!session) return open_once(url, options);

  const bool robots = options.robots == HttpOptions::Robots::kAlways ||
                      (options.robots == HttpOptions::Robots::kByPage && d.share->page_followed());
  if (robots && !d.share->robots_allow(url, d.refusal, d.busy_clock)) {
    d.robots_refused = d.refusal != "stopped";
    return false;
  }
  const auto parts = address_parts(url);
  const std::string host = parts ? parts->host_port : url;
  HostPoliteness& politeness = d.share->politeness();
  for (int attempt = 1;; ++attempt) {
    d.tries_used = attempt;
    HostPoliteness::Ticket ticket = politeness.enter(host, d.busy_clock);
    if (!ticket) return false;
    const bool opened = open_once(url, options);
    d.ticket = std::move(ticket);
    if (d.stopped || !d.usable()) return false;
    const long status = opened ? d.block_status : 0;
    const bool transient = opened ? is_transient_status(status)
                                  : d.transfer_done && is_transient_curl_code(static_cast<int>(d.transfer_result));
    std::optional<std::chrono::seconds> retry_after;
    if (opened && (status == 429 || status == 503))
      retry_after = parse_retry_after(d.block_retry_after, std::time(nullptr));
    if (retry_after && retry_after->count() > kMaxRetryAfterSeconds) {
      // Too long to wait for: the request fails with the server's reason.
      d.release();
      d.refusal = "the server asks to wait " + std::to_string(retry_after->count()) + " s (Retry-After), beyond " +
                  std::to_string(kMaxRetryAfterSeconds) + " s";
      return false;
    }
    // The whole host waits as asked, this request's next try and every other.
    if (retry_after) politeness.hold_off(host, *retry_after);
    const bool tries_left = (session->tries <= 0 || attempt < session->tries) && !d.share->halted();
    if (!transient || !tries_left) return opened;
    d.release();
    if (!retry_after && polite_sleep(backoff_before(attempt + 1), d.busy_clock)) return false;
  }
}

int64_t HttpClient::read(char* dest, std::size_t max) {
  Impl& d = *impl_;
  if (!d.easy || !d.headers_done || !d.usable() || d.failed) return -1;
  // Fills dest up to max and answers fewer bytes only at the end of the body or
  // before a failure (reported by the next call), as callers check the first
  // bytes of their first block.
  std::size_t got = 0;
  while (got < max) {
    if (d.buffered() > 0) {
      const std::size_t n = std::min(max - got, d.buffered());
      std::memcpy(dest + got, d.buffer.get() + d.begin, n);
      d.begin += n;
      got += n;
      d.delivered += static_cast<int64_t>(n);
      d.resume_if_room();
      continue;
    }
    // A body that broke off goes on from where it broke when the server can
    // send the rest; the reader never sees the break.
    if (d.transfer_done && d.transfer_result != CURLE_OK && !d.failed && resume_body()) continue;
    if (d.failed || d.transfer_done) break;
    if (d.paused) {
      d.resume_if_room();
      continue;
    }
    if (!d.drive([&d] { return d.buffered() > 0; })) {
      if (d.stopped) return -1;
      break;
    }
  }
  if (got > 0) {
    if (d.received) d.received->fetch_add(static_cast<int64_t>(got), std::memory_order_relaxed);
    if (d.share && d.share->options() &&
        d.share->politeness().pace(got, d.busy_clock ? d.busy_clock : d.progress_clock))
      d.stopped = true;
    return static_cast<int64_t>(got);
  }
  if (max == 0) return 0;
  return d.transfer_done && d.transfer_result == CURLE_OK && !d.failed ? 0 : -1;
}

bool HttpClient::resume_body() {
  Impl& d = *impl_;
  const NetworkOptions* session = d.share ? d.share->options() : nullptr;
  if (!session || d.delivered <= 0 || d.block_status != 200 || d.block_encoded) return false;
  if (!is_transient_curl_code(static_cast<int>(d.transfer_result))) return false;
  if ((session->tries > 0 && d.tries_used >= session->tries) || d.share->halted()) return false;
  const std::string url = effective_url().empty() ? d.fetch_url : effective_url();
  const int64_t offset = d.delivered;
  const int64_t length = d.content_length;
  HttpOptions options = d.fetch_options;
  options.headers.push_back("Range: bytes=" + std::to_string(offset) + "-");
  if (!d.block_validator.empty()) options.headers.push_back("If-Range: " + d.block_validator);
  const auto parts = address_parts(url);
  const std::string host = parts ? parts->host_port : url;
  d.release();
  // From here a failure ends the body: the transfer it had is gone.
  d.failed = true;
  if (polite_sleep(backoff_before(d.tries_used + 1), d.busy_clock)) return false;
  HostPoliteness::Ticket ticket = d.share->politeness().enter(host, d.busy_clock);
  if (!ticket || d.share->halted()) return false;
  ++d.tries_used;
  d.failed = false;
  const bool opened = open_once(url, options);
  d.ticket = std::move(ticket);
  // Only the rest from the very byte it broke at continues the body; a whole
  // new body cannot, as the reader has its first part already.
  if (!opened || d.block_status != 206 || d.block_range_start != offset || d.block_encoded) {
    d.failed = true;
    return false;
  }
  d.content_length = length;
  return true;
}

void HttpClient::set_progress_clock(std::atomic<int64_t>* clock) { impl_->progress_clock = clock; }

bool HttpClient::size(int64_t& length) {
  Impl& d = *impl_;
  if (!d.easy || !d.headers_done || !d.usable() || d.failed || d.content_length < 0) return false;
  length = d.content_length;
  return true;
}

void HttpClient::close() { impl_->release(); }

std::size_t HttpClient::peak_buffered() const { return impl_->peak; }

long HttpClient::status() const { return impl_->headers_done ? impl_->block_status : 0; }

std::string HttpClient::etag() const { return impl_->headers_done ? impl_->block_etag : std::string(); }

std::string HttpClient::last_modified() const {
  return impl_->headers_done ? impl_->block_last_modified : std::string();
}

std::string HttpClient::range_validator() const { return impl_->headers_done ? impl_->block_validator : std::string(); }

int64_t HttpClient::range_start() const { return impl_->headers_done ? impl_->block_range_start : -1; }

bool HttpClient::encoded() const { return impl_->headers_done && impl_->block_encoded; }

std::string HttpClient::effective_url() const {
  char* url = nullptr;
  if (!impl_->easy || curl_easy_getinfo(impl_->easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) return {};
  // In the one spelling every address of a session has: a redirect's target is
  // compared with the addresses of the queue, the cache and the saved pages.
  return canonical_url(url);
}

bool HttpClient::refused_by_robots() const { return impl_->robots_refused; }

std::string HttpClient::failure_reason() const {
  const Impl& d = *impl_;
  if (d.stopped || current_stop_token().stop_requested()) return "stopped";
  if (!d.refusal.empty()) return d.refusal;
  if (d.error_text[0]) return d.error_text;
  if (d.transfer_done && d.transfer_result != CURLE_OK) return curl_easy_strerror(d.transfer_result);
  if (d.failed) return "transfer failed";
  return "no answer";
}

}  // namespace pagehaul
