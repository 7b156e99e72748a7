#pragma once
// What the fetches of one session share: libcurl's share of DNS answers, TLS
// sessions and cookies (one cookie store per session, so a cookie a page sets
// goes with its files and the next pages), the session's network options, the
// answers of the hosts' robots.txt and the politeness towards each host.
//
// begin_session and save_cookies run on a front end's thread while no fetch of
// the session runs; everything else on any engine thread.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "engine/host_politeness.h"
#include "engine/network_options.h"
#include "engine/robots.h"

namespace pagehaul {

// The parts of an http(s) address a fetch's manners depend on.
struct AddressParts {
  std::string origin;     // "https://host:port", lower case
  std::string host_port;  // "host:port"
  std::string path;       // path and query, as sent ("/" at least)
};
std::optional<AddressParts> address_parts(const std::string& url);

class HttpShare {
 public:
  HttpShare();
  ~HttpShare();
  HttpShare(const HttpShare&) = delete;
  HttpShare& operator=(const HttpShare&) = delete;
  void* handle() const;  // the CURLSH, or null when it could not be made

  // A new session with these options: the cookie store, the robots answers,
  // the logins and the hosts' waits start empty; load_cookies is read into the
  // store. Answers "" or why the cookie file could not be read.
  std::string begin_session(const NetworkOptions& options);
  // The session's options; null before the first begin_session (a share of
  // plain fetches: one try, the default agent, no robots).
  const NetworkOptions* options() const { return configured_ ? &options_ : nullptr; }
  // robots.txt and the pages' "nofollow" are obeyed this session.
  bool obeys_robots() const { return configured_ && options_.robots; }

  // The page now worked on was found by following a link (its own fetch and
  // its files then obey robots.txt), or was typed or listed (fetched as asked).
  // Driver thread, before the page is launched.
  void set_page_followed(bool followed) { page_followed_.store(followed); }
  bool page_followed() const { return page_followed_.load(); }

  // A start page's host gets the session's login (--user); an address that
  // carried "user:password@" gets that one for its host. Driver thread or the
  // caller of start.
  void add_start_host(const std::string& url);
  void add_address_login(const std::string& host_port, std::string user, std::string password);
  // The login to send to host_port, if any.
  std::optional<std::pair<std::string, std::string>> login_for(const std::string& host_port) const;

  // Whether robots.txt lets the program fetch url on its own; asks the host
  // for it once per session (on the calling thread; others asking meanwhile
  // wait for that answer). When refused, reason says by which rule.
  bool robots_allow(const std::string& url, std::string& reason, std::atomic<int64_t>* busy_clock);
  // How many times a robots.txt was asked for this session (tests, bench).
  int robots_fetches() const { return robots_fetches_.load(); }

  HostPoliteness& politeness() { return politeness_; }

  // The session stops: no further try, no resumed body, no robots.txt begins
  // (transfers under way go on). Any thread; begin_session clears it.
  void halt() { halted_.store(true); }
  bool halted() const { return halted_.load(); }

  // Writes the cookie store in the Netscape cookies.txt form. False with the
  // reason when it cannot.
  bool save_cookies(const std::string& path, std::string& error) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  NetworkOptions options_;
  bool configured_ = false;
  std::atomic<bool> page_followed_{false};
  std::atomic<bool> halted_{false};
  HostPoliteness politeness_;

  mutable std::mutex mutex_;  // the maps below
  std::condition_variable robots_cv_;
  std::set<std::string> start_hosts_;
  std::map<std::string, std::pair<std::string, std::string>> address_logins_;
  std::map<std::string, std::optional<RobotsRules>> robots_;  // nullopt: being asked for
  std::atomic<int> robots_fetches_{0};
};

}  // namespace pagehaul
