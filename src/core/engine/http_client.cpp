#include "engine/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>

#include "engine/engine_thread.h"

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

bool read_whole_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// Everything here runs on the one thread that uses the client; the only call
// made from another thread is the stop request's curl_multi_wakeup.
struct HttpShare::Impl {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Impl*>(user)->locks[data].unlock(); }
};

HttpShare::HttpShare() : impl_(std::make_unique<Impl>()) {
  init_curl_once();
  CURLSH* share = curl_share_init();
  if (!share) return;
  bool ok = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock) == CURLSHE_OK &&
            curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock) == CURLSHE_OK &&
            curl_share_setopt(share, CURLSHOPT_USERDATA, impl_.get()) == CURLSHE_OK &&
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!ok) {
    curl_share_cleanup(share);
    return;
  }
  impl_->share = share;
}

HttpShare::~HttpShare() {
  if (impl_->share) curl_share_cleanup(impl_->share);
}

void* HttpShare::handle() const { return impl_->share; }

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

  // Body bytes between the write callback and read().
  std::unique_ptr<char[]> buffer{new char[kBufferCapacity]};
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

  ~Impl() { release(); }

  std::size_t buffered() const { return end - begin; }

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
    if (self->end + len > kBufferCapacity) {
      std::memmove(self->buffer.get(), self->buffer.get() + self->begin, self->buffered());
      self->end -= self->begin;
      self->begin = 0;
    }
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

  bool configure(const std::string& url, const HttpOptions& options) {
    for (const std::string& raw : options.headers) {
      std::string_view line = raw;
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
      if (line.empty()) continue;
      // A line break inside a line would smuggle in further request lines.
      if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
      curl_slist* next = curl_slist_append(header_list, std::string(line).c_str());
      if (!next) return false;
      header_list = next;
    }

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
    if (!options.user_agent.empty()) set(CURLOPT_USERAGENT, options.user_agent.c_str());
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
    if (ok && !options.extra_ca_file.empty()) ok = add_ca_file(options.extra_ca_file);
    return ok;
  }

  // Trusts the extra file on top of the system's bundle, never instead of it.
  bool add_ca_file(const std::string& path) {
    std::string extra;
    if (!read_whole_file(path, extra) || extra.empty()) return false;
    char* system_file = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CAINFO, &system_file);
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

bool HttpClient::open(const std::string& url, const HttpOptions& options) {
  Impl& d = *impl_;
  d.release();
  if (!d.usable()) return false;
  if (!has_prefix_nocase(url, "http://") && !has_prefix_nocase(url, "https://")) return false;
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
      d.resume_if_room();
      continue;
    }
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
    return static_cast<int64_t>(got);
  }
  if (max == 0) return 0;
  return d.transfer_done && d.transfer_result == CURLE_OK && !d.failed ? 0 : -1;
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

std::string HttpClient::effective_url() const {
  char* url = nullptr;
  if (!impl_->easy || curl_easy_getinfo(impl_->easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) return {};
  return url;
}

std::string HttpClient::failure_reason() const {
  const Impl& d = *impl_;
  if (d.stopped || current_stop_token().stop_requested()) return "stopped";
  if (d.error_text[0]) return d.error_text;
  if (d.transfer_done && d.transfer_result != CURLE_OK) return curl_easy_strerror(d.transfer_result);
  if (d.failed) return "transfer failed";
  return "no answer";
}

}  // namespace pagehaul
