/*
 * Keeps what one session's fetches have in common: a libcurl share handle for DNS answers, TLS
 * sessions and cookies, plus logins and robots.txt verdicts held in maps. begin_session empties
 * all session state and must run before fetches use it; save_cookies reads the store back out at
 * the end. address_parts turns an address into the lower-case keys that the login and robots maps
 * are looked up by. robots_allow fetches robots.txt through an HttpClient on this same share,
 * without holding the map lock. That lock, mutex_, guards the maps, while libcurl's shared data
 * has its own locks in Impl.
 */
#include "engine/http_share.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/file_bytes.h"
#include "engine/engine_thread.h"
#include "engine/http_client.h"

namespace pagehaul {

namespace {

// Works byte by byte on A to Z alone, whatever the locale, so the bytes of a UTF-8 host name pass
// through unchanged.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return s;
}

// An easy handle on the share, for the cookie store's own operations.
struct ShareHandle {
  // libcurl offers no cookie calls on a share itself, so a short-lived easy handle stands in. It
  // must be gone before the share is cleaned up, as libcurl refuses to free a share still in use.
  explicit ShareHandle(CURLSH* share) : easy(curl_easy_init()) {
    if (!easy) return;
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine on
  }
  ~ShareHandle() {
    if (easy) curl_easy_cleanup(easy);
  }
  CURL* easy;
};

}  // namespace

std::optional<AddressParts> address_parts(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<AddressParts> parts;
  char *scheme = nullptr, *host = nullptr, *port = nullptr, *path = nullptr, *query = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
    // A missing query is no failure: the pointer stays null and nothing is appended.
    curl_url_get(u, CURLUPART_QUERY, &query, 0);
    AddressParts p;
    p.host_port = lower(host) + ":" + port;
    p.origin = lower(scheme) + "://" + p.host_port;
    p.path = path[0] ? path : "/";
    if (query) p.path += std::string("?") + query;
    parts = std::move(p);
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_free(path);
  curl_free(query);
  curl_url_cleanup(u);
  return parts;
}

// curl calls the lock functions on whichever thread uses a handle of the share.
struct HttpShare::Impl {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    // One mutex per kind of data, so a DNS lookup does not wait for a cookie update. The access
    // mode is ignored: readers exclude each other too.
    static_cast<Impl*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Impl*>(user)->locks[data].unlock(); }
};

HttpShare::HttpShare() : impl_(std::make_unique<Impl>()) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURLSH* share = curl_share_init();
  if (!share) return;
  // All or nothing: if one setting is refused the share is dropped and handle() answers null, so
  // no half-locked share is ever used.
  bool ok = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock) == CURLSHE_OK &&
            curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock) == CURLSHE_OK &&
            curl_share_setopt(share, CURLSHOPT_USERDATA, impl_.get()) == CURLSHE_OK &&
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK;
  if (!ok) {
    curl_share_cleanup(share);
    return;
  }
  impl_->share = share;
}

HttpShare::~HttpShare() {
  // This runs before impl_ is destroyed, so the mutexes still exist while libcurl locks them
  // during the cleanup.
  if (impl_->share) curl_share_cleanup(impl_->share);
}

void* HttpShare::handle() const { return impl_->share; }

std::string HttpShare::begin_session(const NetworkOptions& options) {
  options_ = options;
  configured_ = true;
  page_followed_ = false;
  halted_ = false;
  {
    std::lock_guard lock(mutex_);
    start_hosts_.clear();
    address_logins_.clear();
    robots_.clear();
  }
  robots_fetches_ = 0;
  HostManners manners;
  manners.connections_per_host = options.connections_per_host;
  manners.wait = std::chrono::milliseconds(static_cast<int64_t>(options.wait_seconds * 1000));
  manners.random_wait = options.random_wait;
  manners.limit_rate = options.limit_rate;
  politeness_.reset(manners);

  if (!impl_->share) return {};
  ShareHandle handle(impl_->share);
  if (!handle.easy) return {};
  // Erases the cookies of the session before, even when no file is to be loaded.
  curl_easy_setopt(handle.easy, CURLOPT_COOKIELIST, "ALL");
  if (options.load_cookies.empty()) return {};
  // libcurl does not report an unreadable cookie file, so it is opened here first to get a reason.
  // On failure the session is already set up, with an empty store.
  std::ifstream probe(options.load_cookies, std::ios::binary);
  if (!probe) return "cannot read the cookie file " + options.load_cookies + ": " + std::strerror(errno);
  curl_easy_setopt(handle.easy, CURLOPT_COOKIEFILE, options.load_cookies.c_str());
  // COOKIEFILE only notes the name, to be read when a transfer starts; this handle makes none, so
  // RELOAD reads the file now.
  curl_easy_setopt(handle.easy, CURLOPT_COOKIELIST, "RELOAD");
  return {};
}

bool HttpShare::save_cookies(const std::string& path, std::string& error) const {
  std::string text = "# Netscape HTTP Cookie File\n# Written by pagehaul.\n\n";
  if (impl_->share) {
    ShareHandle handle(impl_->share);
    curl_slist* cookies = nullptr;
    if (handle.easy && curl_easy_getinfo(handle.easy, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
      // Each entry is already one line in the cookies.txt form. Without a share the file is still
      // written, with its heading alone.
      for (curl_slist* c = cookies; c; c = c->next) text += std::string(c->data) + "\n";
      curl_slist_free_all(cookies);
    }
  }
  if (replace_file_bytes(path, text)) return true;
  error = "cannot write the cookie file " + path;
  return false;
}

void HttpShare::add_start_host(const std::string& url) {
  const auto parts = address_parts(url);
  if (!parts) return;
  std::lock_guard lock(mutex_);
  start_hosts_.insert(parts->host_port);
}

void HttpShare::add_address_login(const std::string& host_port, std::string user, std::string password) {
  std::lock_guard lock(mutex_);
  // The key must include the port, as login_for looks for an exact match. A second login for the
  // same key replaces the first.
  address_logins_[lower(host_port)] = {std::move(user), std::move(password)};
}

std::optional<std::pair<std::string, std::string>> HttpShare::login_for(const std::string& host_port) const {
  std::lock_guard lock(mutex_);
  // A login from an address wins over the session's own, which goes to start hosts only.
  // "a.example:443" as a start host gives nothing to "a.example:80".
  if (auto it = address_logins_.find(host_port); it != address_logins_.end()) return it->second;
  if (configured_ && !options_.user.empty() && start_hosts_.count(host_port))
    return std::make_pair(options_.user, options_.password);
  return std::nullopt;
}

bool HttpShare::robots_allow(const std::string& url, std::string& reason, std::atomic<int64_t>* busy_clock) {
  if (!configured_ || !options_.robots) return true;
  const auto parts = address_parts(url);
  if (!parts) return true;
  StopToken& token = current_stop_token();
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      auto it = robots_.find(parts->origin);
      if (it == robots_.end()) {
        // The empty entry is the claim: threads that find it wait below, so one thread asks per
        // origin. Whoever claims must later store rules or erase the entry, and then notify.
        robots_.emplace(parts->origin, std::nullopt);  // ours to ask for
        break;
      }
      if (it->second) {
        if (it->second->allows(parts->path)) return true;
        reason = "robots.txt of " + parts->origin + " refuses it (" + it->second->refusing_rule(parts->path) + ")";
        return false;
      }
      if (token.stop_requested()) {
        reason = "stopped";
        return false;
      }
      // A stop request does not signal this condition, so the wait ends every 200 ms to look at
      // the token again.
      robots_cv_.wait_for(lock, std::chrono::milliseconds(200));
    }
  }

  // The claim is given back and the waiters woken; otherwise they would wait on an answer nobody
  // is fetching.
  if (halted()) {
    {
      std::lock_guard lock(mutex_);
      robots_.erase(parts->origin);
    }
    robots_cv_.notify_all();
    reason = "stopped";
    return false;
  }
  robots_fetches_.fetch_add(1);
  // Refusal is the starting point, and it stands when the open fails or the status is 500 or
  // above: 503 refuses the whole origin, 404 allows it.
  RobotsRules rules = RobotsRules::disallow_all();
  HttpClient http;
  HttpOptions o;
  o.share = this;
  // Without this the fetch of robots.txt would ask robots_allow about itself and wait on its own
  // claim.
  o.robots = HttpOptions::Robots::kNever;
  o.busy_clock = busy_clock;
  // Nobody else watches this transfer: it ends when the host falls silent.
  o.idle_timeout_ms =
      1000L * (options_.idle_timeout_seconds > 0 ? options_.idle_timeout_seconds : kDefaultIdleTimeoutSeconds);
  if (http.open(parts->origin + "/robots.txt", o)) {
    const long status = http.status();
    if (status >= 200 && status < 300) {
      std::string text;
      char block[16 * 1024];
      int64_t n = 0;
      // The limit is checked before each block, so the text can pass it by less than one block.
      while (text.size() < kRobotsMaxBytes && (n = http.read(block, sizeof block)) > 0)
        text.append(block, static_cast<std::size_t>(n));
      // A file cut short by the network is still its first part; a stop leaves no answer.
      rules = RobotsRules::parse(text);
    } else if (status >= 300 && status < 500) {
      rules = RobotsRules::allow_all();
    }
  }
  // Read once, so that the map update and the return value below follow the same answer.
  const bool stopped_now = token.stop_requested();
  bool allowed = true;
  {
    std::lock_guard lock(mutex_);
    if (stopped_now) {
      robots_.erase(parts->origin);  // another thread asks again
    } else {
      allowed = rules.allows(parts->path);
      if (!allowed)
        reason = "robots.txt of " + parts->origin + " refuses it (" + rules.refusing_rule(parts->path) + ")";
      // The verdict and the reason are taken first, because the move empties rules.
      robots_[parts->origin] = std::move(rules);
    }
  }
  robots_cv_.notify_all();
  if (stopped_now) {
    reason = "stopped";
    return false;
  }
  return allowed;
}

}  // namespace pagehaul
