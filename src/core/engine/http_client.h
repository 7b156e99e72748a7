#pragma once
// A small pull-style HTTP(S) client over libcurl's multi interface. One object
// per fetch, used by one thread only. Open returns once the response headers are
// in; the body is pulled block by block, and the transfer pauses while the
// caller does not read, so memory stays bounded whatever the body size.
//
// A stop request to the calling engine thread (its StopToken) makes a blocked
// call return at once with a failure; after that every call fails.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/http_share.h"

namespace pagehaul {

// Open connections kept between fetches (keep-alive): one per worker slot and
// one for the page thread, used by one thread at a time, each fetch after the
// one before has been closed. Connections to a server stay open for the next
// fetch of the same slot.
class HttpConnections {
 public:
  HttpConnections();
  ~HttpConnections();
  HttpConnections(const HttpConnections&) = delete;
  HttpConnections& operator=(const HttpConnections&) = delete;
  void* multi() const;  // the CURLM, or null

 private:
  void* multi_ = nullptr;
};

struct HttpOptions {
  // Replaced by the session's agent when the share carries a session's options.
  std::string user_agent = "Mozilla/5.0";
  // Extra request lines ("Name: value"), sent as given. A trailing CR LF is
  // dropped; a line break inside a line fails the open (it would add lines).
  std::vector<std::string> headers;
  // 0 = none. The engine leaves both at 0: its watchdog ends hung calls.
  long connect_timeout_ms = 0;
  long total_timeout_ms = 0;
  // A transfer that receives no byte for this long fails (0 = never): the time-out
  // of a transfer no watchdog looks after, however long its body takes.
  long idle_timeout_ms = 0;
  // Extra CA file to trust besides the system's (tests' own CA). Verification is
  // never switched off.
  std::string extra_ca_file;
  // Shared caches and kept connections (both may be null: a fetch of its own).
  // A share that carries a session's options (HttpShare::begin_session) gives
  // the fetch the session's manners: its agent and headers, its cookies and
  // logins, its certificates, robots.txt, the hosts' connection limits and
  // waits, the rate limit, and retries of transient failures.
  HttpShare* share = nullptr;
  // Whether robots.txt is asked: by the page (when the page being worked on
  // was found by following a link), always (pages fetched ahead are all
  // followed ones or listed ones, and a listed one refused here is fetched
  // by its page), or never (robots.txt itself).
  enum class Robots { kByPage, kAlways, kNever };
  Robots robots = Robots::kByPage;
  // The caller's busy-since clock: the deliberate waits of a polite fetch
  // (a host's turn, a back-off, Retry-After, the rate limit) keep it current.
  std::atomic<int64_t>* busy_clock = nullptr;
  HttpConnections* connections = nullptr;
  // Every body byte read is added here (null: not counted): the session's
  // progress counts transfers in flight, not only finished files.
  std::atomic<int64_t>* received = nullptr;
};

class HttpClient {
 public:
  // Body bytes held between the network and the reader; the transfer pauses
  // rather than hold more.
  static constexpr std::size_t kBufferCapacity = 128 * 1024;

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Opens an absolute http:// or https:// address. Redirects are followed (at most
  // 10, http and https only); compressed bodies are decoded. The response status
  // is not inspected. False on failure.
  bool open(const std::string& url, const HttpOptions& options = {});
  // Reads up to max bytes of the body: > 0 bytes read, 0 at its end, -1 on failure.
  // Fewer than max bytes come only at the end of the body or just before a
  // failure, which the next call then reports.
  int64_t read(char* dest, std::size_t max);
  // A busy-since clock (whole seconds, 0 = not timing) that each arrival of body
  // bytes moves to the current second, so that a watchdog times every wait for
  // bytes on its own and never ends a body that keeps coming, however slowly. A
  // clock that reads 0 is left alone: the watchdog has just ended the call.
  // nullptr (the default) stops it.
  void set_progress_clock(std::atomic<int64_t>* clock);
  // The final response's status code (0 before one came).
  long status() const;
  // The final response's ETag and Last-Modified as the server sent them ("" when
  // it sent none): what a later conditional request for the same file asks with.
  std::string etag() const;
  std::string last_modified() const;
  // What an If-Range for the rest of this body asks with: a strong ETag, else
  // Last-Modified ("" when the server sent neither, or a weak ETag alone).
  std::string range_validator() const;
  // The first byte of a 206 answer's range (-1 when the answer has none).
  int64_t range_start() const;
  // Whether the body came compressed (and is decoded): its bytes on disk are
  // not the server's, so no range of them can be asked for.
  bool encoded() const;
  // The address the body came from, after redirects (empty before open succeeded).
  std::string effective_url() const;
  // Why the last open or read failed, in words (a curl error text, "stopped").
  std::string failure_reason() const;
  // The last open failed because robots.txt refuses the address.
  bool refused_by_robots() const;
  // The body length from Content-Length; false when unknown.
  bool size(int64_t& length);
  // Releases the transfer; safe to call twice.
  void close();
  // The most body bytes held at once since open (never above kBufferCapacity).
  std::size_t peak_buffered() const;

 private:
  bool open_once(const std::string& url, const HttpOptions& options);
  // Asks for the rest of a body that broke off (Range); false when it cannot.
  bool resume_body();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pagehaul
