#pragma once
// How a session behaves on the network: its manners (robots.txt, the
// User-Agent, connections per host, waits, rate limit, retries, time-out) and
// what it carries (headers, logins, cookies, certificates). The settings file
// network.ini holds the stored ones; the command line may change any of them
// for one run. Read by every fetch of the session; written only before it starts.
#include <cstdint>
#include <string>
#include <vector>

namespace pagehaul {

inline constexpr char kDefaultUserAgent[] = "Mozilla/5.0 (compatible; pagehaul/3.4)";
// Sent with every request unless the user's own headers name it.
inline constexpr char kDefaultAcceptLanguage[] = "Accept-Language: zh-cn";
inline constexpr int kDefaultConnectionsPerHost = 4;
inline constexpr int kMaxConnectionsPerHost = 16;
inline constexpr int kDefaultTries = 3;
inline constexpr int kMaxTries = 20;
inline constexpr int kDefaultIdleTimeoutSeconds = 16;
inline constexpr int kMaxIdleTimeoutSeconds = 3600;
inline constexpr int kMaxWaitSeconds = 3600;
// A Retry-After beyond this fails the request with its reason instead of waiting.
inline constexpr int kMaxRetryAfterSeconds = 300;

struct NetworkOptions {
  bool robots = true;
  std::string user_agent = kDefaultUserAgent;
  int connections_per_host = kDefaultConnectionsPerHost;
  double wait_seconds = 0;    // between two requests to one host
  bool random_wait = false;   // each wait 0.5..1.5 times wait_seconds
  int64_t limit_rate = 0;     // bytes per second for the whole session; 0 = none
  int tries = kDefaultTries;  // in all, the first one included; 0 = no limit
  // No byte for this long ends a transfer; 0 = the program's own time-out.
  int idle_timeout_seconds = 0;

  std::vector<std::string> headers;  // "Name: value", in order
  // A login for the hosts of the start pages (never for other hosts).
  std::string user;
  std::string password;
  bool netrc = false;          // ~/.netrc, through libcurl
  std::string load_cookies;    // a Netscape cookies.txt read at the start
  std::string ca_certificate;  // trusted besides the system's
  std::string ca_directory;
  bool check_certificate = true;
};

}  // namespace pagehaul
