/*
 * Serves scripted HTTP and HTTPS replies on a loopback port with cpp-httplib. GET and POST
 * requests go through one catch-all handler, which records the request, looks its path up in
 * routes_ and runs the handler found there, or answers 404. The serve functions build such
 * handlers, from plain bodies to stalled ones. mutex_ guards the routes, the records and the hold
 * state; cv_ links handlers parked in hold() with wait_held(), release() and the destructor, which
 * must wake them before it joins the server thread.
 */
#include "support/test_server.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace pagehaul::test {

namespace {

// Enough threads for a page, seven workers and a few held replies at once.
constexpr std::size_t kServerThreads = 24;

bool run_openssl(const std::filesystem::path& dir, const std::string& args) {
  // The cd lets the arguments use bare file names; output is appended to openssl.log in the same
  // folder.
  const std::string command = "cd '" + dir.string() + "' && openssl " + args + " >>openssl.log 2>&1";
  return std::system(command.c_str()) == 0;
}

bool write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Makes a CA and three server certificates: one that is right, one signed by the CA for another
// host, and one with the right names but no CA behind it. Each step runs only while ok holds, so
// the first failure skips the rest.
TestCertificates make_certificates(const std::filesystem::path& dir) {
  const std::string ec_key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  bool ok = true;
  ok = ok && run_openssl(dir, "req -x509 " + ec_key +
                                  " -keyout ca.key -out ca.pem -days 3650 -subj '/CN=pagehaul test CA'"
                                  " -addext basicConstraints=critical,CA:TRUE"
                                  " -addext keyUsage=critical,keyCertSign,cRLSign");
  // A leaf signed by the test CA, for the names in its subjectAltName.
  auto signed_leaf = [&](const std::string& name, const std::string& alt_names) {
    // The extensions go into a file because openssl's x509 -req does not copy them from the
    // signing request by default.
    ok = ok && write_text(dir / (name + ".ext"), "subjectAltName=" + alt_names +
                                                     "\nbasicConstraints=CA:FALSE"
                                                     "\nkeyUsage=critical,digitalSignature"
                                                     "\nextendedKeyUsage=serverAuth\n");
    ok = ok &&
         run_openssl(dir, "req " + ec_key + " -keyout " + name + ".key -out " + name + ".csr -subj '/CN=" + name + "'");
    ok = ok && run_openssl(dir, "x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -out " + name +
                                    ".pem -days 3650 -extfile " + name + ".ext");
  };
  signed_leaf("server", "IP:127.0.0.1,DNS:localhost");
  signed_leaf("wronghost", "DNS:wrong-host.invalid");
  ok = ok && run_openssl(dir, "req -x509 " + ec_key +
                                  " -keyout selfsigned.key -out selfsigned.pem -days 3650 -subj '/CN=127.0.0.1'"
                                  " -addext subjectAltName=IP:127.0.0.1,DNS:localhost");
  // All or nothing: after a failure every path is empty.
  if (!ok) return {};
  auto at = [&](const char* file) { return (dir / file).string(); };
  return TestCertificates{at("ca.pem"),        at("server.pem"),     at("server.key"),    at("wronghost.pem"),
                          at("wronghost.key"), at("selfsigned.pem"), at("selfsigned.key")};
}

// Escapes nothing: every route goes through one catch-all handler.
constexpr const char* kAnyPath = ".*";

}  // namespace

const TestCertificates& test_certificates() {
  // Static like the paths, which point into it: the files must last as long as any server may load
  // them. The first call makes them and later calls reuse them.
  static TempDir dir;
  static const TestCertificates certs = make_certificates(dir.path());
  return certs;
}

std::string SeenRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  // A missing header and one sent empty both give "".
  return it == headers.end() ? std::string() : it->second;
}

TestServer::TestServer() : TestServer(std::make_unique<httplib::Server>(), false) {}

std::unique_ptr<TestServer> TestServer::https(Cert cert) {
  const TestCertificates& certs = test_certificates();
  std::string cert_file = certs.server_cert, key_file = certs.server_key;
  if (cert == Cert::kWrongHost) {
    cert_file = certs.wrong_host_cert;
    key_file = certs.wrong_host_key;
  } else if (cert == Cert::kSelfSigned) {
    cert_file = certs.self_signed_cert;
    key_file = certs.self_signed_key;
  }
  auto server = std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str());
  // Certificate files that do not load leave an object without a server: start() is skipped and no
  // thread runs.
  if (!server->is_valid()) return std::unique_ptr<TestServer>(new TestServer(nullptr, true));
  return std::unique_ptr<TestServer>(new TestServer(std::move(server), true));
}

TestServer::TestServer(std::unique_ptr<httplib::Server> server, bool tls) : server_(std::move(server)), tls_(tls) {
  if (server_) start();
}

void TestServer::start() {
  // A handler parked in hold() keeps its pool thread, so the pool must be larger than the number
  // of replies held at once.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  // Idle keep-alive connections hold a server thread; keep stop() short.
  server_->set_keep_alive_timeout(1);
  server_->set_read_timeout(5);
  server_->set_write_timeout(5);
  auto route = [this](const httplib::Request& req, httplib::Response& res) {
    // Recorded before the lookup, so requests answered with 404 are counted too.
    record(req);
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      auto it = routes_.find(req.path);
      // Copied under the lock and run after it is dropped. Handlers may call hold() or
      // sleep_unless_closing(), which lock the same non-recursive mutex, and one held reply would
      // otherwise block every other request.
      if (it != routes_.end()) handler = it->second;
    }
    if (handler) {
      handler(req, res);
    } else {
      res.status = 404;
      res.set_content("not found", "text/plain");
    }
  };
  server_->Get(kAnyPath, route);
  server_->Post(kAnyPath, route);
  // Binding happens before the thread starts, so base_url() has the real port once construction
  // ends.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    // Port 0 marks a failed bind; no thread exists then, and the destructor has nothing to stop.
    port_ = 0;
    return;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is a no-op until the loop runs, and destruction relies on it.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a waiter cannot miss it between testing its condition and going to
    // sleep. It must precede stop() and join(): the server thread ends only after its pool
    // threads, and those may be parked in hold().
    closing_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string TestServer::base_url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string TestServer::url(const std::string& path) const { return base_url() + path; }

void TestServer::add_route(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier route for the path; a request already running keeps the handler it copied.
  routes_[path] = std::move(handler);
}

void TestServer::record(const httplib::Request& req) {
  std::lock_guard lock(mutex_);
  ++counts_[req.path];
  last_[req.path] = SeenRequest{req.method, req.path, req.headers, std::chrono::steady_clock::now()};
  // all_ keeps arrival order across paths, while last_ holds just the newest request for each.
  // Both are filled before the reply, so a request still held is already visible.
  all_.push_back(last_[req.path]);
}

std::vector<SeenRequest> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  // A copy, so the caller can walk it while new requests arrive.
  return all_;
}

// Parks the calling handler until release() or destruction; false means destruction, and the
// caller should drop its reply. Once released_ is set, later calls pass straight through.
bool TestServer::hold(const std::string& path) {
  std::unique_lock lock(mutex_);
  ++held_[path];
  // Wakes wait_held(), which shares cv_ and tests the count just raised.
  cv_.notify_all();
  cv_.wait(lock, [this] { return released_ || closing_; });
  --held_[path];
  return !closing_;
}

bool TestServer::sleep_unless_closing(int ms) {
  std::unique_lock lock(mutex_);
  // wait_for returns the condition's value, so true here means the pause ran its full length, and
  // false that the server is closing.
  return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return closing_; });
}

void TestServer::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  cv_.notify_all();
}

// Waits, without a time limit, until n handlers are parked on the path at once. A release or
// destruction also ends the wait, and the answer may then be false, as leaving handlers lower the
// count.
bool TestServer::wait_held(const std::string& path, int n) {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return held_[path] >= n || released_ || closing_; });
  return held_[path] >= n;
}

int TestServer::request_count(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(path);
  // Looked up with find, so asking about an unknown path adds no entry.
  return it == counts_.end() ? 0 : it->second;
}

SeenRequest TestServer::last_request(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = last_.find(path);
  return it == last_.end() ? SeenRequest{} : it->second;
}

namespace {

// Sends body with a Content-Length through a provider: cpp-httplib compresses
// set_content() bodies of text types on its own, but never provider bodies.
void send_fixed(httplib::Response& res, std::shared_ptr<const std::string> body, const std::string& content_type) {
  // The lambda holds a share of the body because the provider runs after the route handler has
  // returned. It may be called several times, each with the offset reached so far.
  res.set_content_provider(body->size(), content_type, [body](size_t offset, size_t length, httplib::DataSink& sink) {
    return sink.write(body->data() + offset, std::min(length, body->size() - offset));
  });
}

}  // namespace

void TestServer::serve(const std::string& path, std::string body, std::string content_type, int status,
                       HeaderList headers) {
  // One immutable copy serves all requests to the route, including simultaneous ones.
  auto shared = std::make_shared<const std::string>(std::move(body));
  add_route(path, [shared, content_type, status, headers](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    for (const auto& [name, value] : headers) res.set_header(name, value);
    // An empty body gets no provider, only its type header.
    if (shared->empty()) {
      res.set_header("Content-Type", content_type);
    } else {
      send_fixed(res, shared, content_type);
    }
  });
}

void TestServer::serve_gzip(const std::string& path, const std::string& plain, std::string content_type) {
  std::string packed;
  httplib::detail::gzip_compressor compressor;
  // The true marks this as the last input, so the whole stream is finished in one call.
  compressor.compress(plain.data(), plain.size(), true, [&](const char* data, size_t n) {
    packed.append(data, n);
    return true;
  });
  // Packed once at registration and sent whatever encodings the client accepts. The length
  // announced is that of the packed bytes.
  serve(path, std::move(packed), std::move(content_type), 200, {{"Content-Encoding", "gzip"}});
}

void TestServer::serve_chunked(const std::string& path, std::string body, std::size_t chunk_size,
                               std::string content_type) {
  auto shared = std::make_shared<const std::string>(std::move(body));
  // A size of 0 would write nothing and never move the offset, so the reply would not end.
  chunk_size = std::max<std::size_t>(chunk_size, 1);
  add_route(path, [shared, chunk_size, content_type](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(content_type, [shared, chunk_size](size_t offset, httplib::DataSink& sink) {
      if (offset >= shared->size()) {
        sink.done();
        return true;
      }
      // A 10-byte body in chunks of 4 goes out as 4, 4 and 2 bytes; the next call finds offset 10
      // and ends the reply.
      return sink.write(shared->data() + offset, std::min(chunk_size, shared->size() - offset));
    });
  });
}

void TestServer::serve_pattern(const std::string& path, uint64_t size, std::string content_type) {
  add_route(path, [size, content_type](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(size, content_type, [](size_t offset, size_t length, httplib::DataSink& sink) {
      char block[64 * 1024];
      const size_t n = std::min(length, sizeof block);
      // Each byte depends on its absolute offset alone, so a large body needs no storage and a
      // reply that begins further in carries the same bytes there. A size of 100000 goes out as
      // 65536 and then 34464 bytes.
      for (size_t i = 0; i < n; ++i) block[i] = pattern_byte(offset + i);
      return sink.write(block, n);
    });
  });
}

// With 10 bytes, a step of 4 and a pause of 50 ms, 4 bytes go at once, 4 after 50 ms and 2 after
// 100 ms. Closing the server cuts a pause short and drops the connection.
void TestServer::serve_trickle(const std::string& path, std::string body, std::size_t step, int pause_ms,
                               bool with_length, std::string content_type) {
  auto shared = std::make_shared<const std::string>(std::move(body));
  step = std::max<std::size_t>(step, 1);
  add_route(
      path, [this, shared, step, pause_ms, with_length, content_type](const httplib::Request&, httplib::Response& res) {
        // Pauses before every step but the first, so the headers go out at once.
        auto send_step = [this, shared, step, pause_ms](size_t offset, httplib::DataSink& sink) {
          if (offset > 0 && !sleep_unless_closing(pause_ms)) return false;
          return sink.write(shared->data() + offset, std::min(step, shared->size() - offset));
        };
        // With a length, the library stops calling once all bytes are out; a chunked reply has to
        // end itself through done().
        if (with_length) {
          res.set_content_provider(
              shared->size(), content_type,
              [send_step](size_t offset, size_t, httplib::DataSink& sink) { return send_step(offset, sink); });
        } else {
          res.set_chunked_content_provider(content_type, [shared, send_step](size_t offset, httplib::DataSink& sink) {
            if (offset >= shared->size()) {
              sink.done();
              return true;
            }
            return send_step(offset, sink);
          });
        }
      });
}

void TestServer::serve_stall(const std::string& path, std::string head, std::string tail, std::string content_type) {
  // Something must stay withheld: with an empty tail the body would be complete after head and
  // hold() would not be reached. A head of "abc" then announces 6 bytes and sends 3.
  if (tail.empty()) tail = "end";
  auto body = std::make_shared<const std::string>(head + tail);
  const size_t head_size = head.size();
  add_route(path, [this, path, body, head_size, content_type](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body->size(), content_type,
                             [this, path, body, head_size](size_t offset, size_t, httplib::DataSink& sink) {
                               // The first call sends head alone; the next one starts at head_size
                               // and parks until release() lets the tail go.
                               if (offset < head_size) return sink.write(body->data() + offset, head_size - offset);
                               if (!hold(path)) return false;  // destruction: drop the connection
                               return sink.write(body->data() + offset, body->size() - offset);
                             });
  });
}

void TestServer::serve_silence(const std::string& path) {
  // Holding inside the handler, before the response is written, keeps back even the status line.
  add_route(path, [this, path](const httplib::Request&, httplib::Response& res) { hold(path); });
}

void TestServer::serve_redirect(const std::string& path, std::string location, int status) {
  add_route(path, [location, status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    // Sent as given, so a test can use a relative or an absolute target.
    res.set_header("Location", location);
  });
}

// The handler runs on the pool's threads, possibly several at once, so it must guard any state it
// shares.
void TestServer::serve_handler(const std::string& path, Handler handler) { add_route(path, std::move(handler)); }

}  // namespace pagehaul::test
