#pragma once
// In-process HTTP and HTTPS servers on 127.0.0.1 for tests (cpp-httplib), each on
// a port of its own. Routes are added before or while the server runs; handlers
// run on the server's threads. Destruction releases every held reply first, so
// it never waits for a stalled handler.
//
// Fixed bodies are sent with a Content-Length and are never compressed by the
// server. Chunked bodies of text types may be compressed by the server when the
// client accepts it (cpp-httplib does that on its own).
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace pagehaul::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Certificates made with the openssl CLI in a temporary folder, once per test
// process: a test CA and a server certificate it signed for 127.0.0.1 and
// localhost, one it signed for another host only, and a self-signed one for
// 127.0.0.1 that nobody trusts.
struct TestCertificates {
  std::string ca_file;  // PEM of the test CA, to trust in a client
  std::string server_cert, server_key;
  std::string wrong_host_cert, wrong_host_key;
  std::string self_signed_cert, self_signed_key;
};
// Empty strings when the openssl CLI failed (the test should then fail).
const TestCertificates& test_certificates();

// The n-th byte of the pattern bodies made by serve_pattern.
inline char pattern_byte(uint64_t n) { return static_cast<char>((n * 7 + n / 251) & 0xff); }

// One request as the server saw it.
struct SeenRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;                    // case-insensitive names
  std::chrono::steady_clock::time_point at{};  // when the server read it
  std::string header(const std::string& name) const;
};

class TestServer {
 public:
  enum class Cert { kTrusted, kWrongHost, kSelfSigned };

  // Plain HTTP.
  TestServer();
  // HTTPS with one of the test certificates.
  static std::unique_ptr<TestServer> https(Cert cert = Cert::kTrusted);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https); url("/a") appends the path.
  std::string base_url() const;
  std::string url(const std::string& path) const;

  // Fixed bytes with a Content-Length.
  void serve(const std::string& path, std::string body, std::string content_type = "text/html", int status = 200,
             HeaderList headers = {});
  // The plain bytes gzip-compressed, sent with "Content-Encoding: gzip" and the
  // Content-Length of the compressed bytes.
  void serve_gzip(const std::string& path, const std::string& plain, std::string content_type = "text/html");
  // Chunked transfer coding, no Content-Length, chunks of chunk_size bytes.
  void serve_chunked(const std::string& path, std::string body, std::size_t chunk_size = 4096,
                     std::string content_type = "application/octet-stream");
  // A generated body of size bytes (pattern_byte), never held in memory whole.
  void serve_pattern(const std::string& path, uint64_t size, std::string content_type = "application/octet-stream");
  // Sends step bytes, waits pause_ms, repeats. With a Content-Length when
  // with_length, chunked otherwise.
  void serve_trickle(const std::string& path, std::string body, std::size_t step, int pause_ms, bool with_length = true,
                     std::string content_type = "application/octet-stream");
  // Sends the headers (Content-Length of head + tail) and head, then holds the
  // reply until release(); then the tail follows.
  void serve_stall(const std::string& path, std::string head, std::string tail = {},
                   std::string content_type = "application/octet-stream");
  // Reads the request and never answers until release(); the reply is then 200 "".
  void serve_silence(const std::string& path);
  // A redirect to location (any scheme, relative or absolute) with the status.
  void serve_redirect(const std::string& path, std::string location, int status = 302);
  // Any handler, for what the helpers above do not cover.
  void serve_handler(const std::string& path, std::function<void(const httplib::Request&, httplib::Response&)> handler);

  // Lets every held reply go on (stalls and silences); later ones run through.
  void release();
  // Blocks until at least n requests of path are being held (true) or the
  // server is released or destroyed (false).
  bool wait_held(const std::string& path, int n = 1);

  int request_count(const std::string& path) const;
  // The most recent request of path (empty method when none came).
  SeenRequest last_request(const std::string& path) const;
  // Every request so far, in the order the server read them.
  std::vector<SeenRequest> requests() const;

 private:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit TestServer(std::unique_ptr<httplib::Server> server, bool tls);
  void start();
  void add_route(const std::string& path, Handler handler);
  void record(const httplib::Request& req);
  // Waits for release(); true unless the wait was cut by destruction.
  bool hold(const std::string& path);
  // Sleeps ms; false at once when the server is being destroyed.
  bool sleep_unless_closing(int ms);

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
  bool closing_ = false;
  std::map<std::string, Handler> routes_;
  std::map<std::string, int> held_;
  std::map<std::string, int> counts_;
  std::map<std::string, SeenRequest> last_;
  std::vector<SeenRequest> all_;
};

}  // namespace pagehaul::test
