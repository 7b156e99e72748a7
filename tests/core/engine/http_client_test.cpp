/*
 * Drives HttpClient against a local TestServer over real connections and compares the bytes,
 * lengths and failures the client reports with what the server was told to send. A typical test
 * registers paths on the server, opens one by URL, asks size() for the announced length, then
 * pulls the body with read() until it answers 0 for the end or -1 for a failure. The server's
 * request counts serve as a second witness, showing whether a refusal came before or after
 * anything was sent. The last test moves the client onto an engine thread, because a stop request
 * acts on the thread that is blocked.
 */
#include "engine/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/auto_reset_event.h"
#include "engine/engine_thread.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

using namespace std::chrono_literals;
using test::TestServer;

// A failed transfer still leaves in body the bytes that came before the failure, so a test can
// check ok and body independently.
struct ReadResult {
  bool ok = false;  // ended with 0, not -1
  std::string body;
};

// Needs an open transfer: with nothing open the first read answers -1 and the result is an empty
// body with ok false. The block size changes how the body is cut up, not what is collected.
ReadResult read_all(HttpClient& client, std::size_t block = 10240) {
  ReadResult result;
  std::vector<char> buffer(block);
  while (true) {
    int64_t n = client.read(buffer.data(), buffer.size());
    if (n < 0) return result;
    if (n == 0) break;
    result.body.append(buffer.data(), static_cast<std::size_t>(n));
  }
  result.ok = true;
  return result;
}

// Text that compresses well but is not one repeated byte.
std::string numbered_lines(std::size_t bytes) {
  std::string text;
  // The loop may overshoot by part of a line; the resize below then cuts the last line so that the
  // length is exactly the number asked for. The running number makes the lines differ, so lost,
  // repeated or swapped data shows up in a comparison.
  for (int i = 0; text.size() < bytes; ++i) text += "<p>line " + std::to_string(i) + " of the page</p>\n";
  text.resize(bytes);
  return text;
}

TEST(HttpClient, ReadsBodiesAndReportsContentLength) {
  TestServer server;
  ASSERT_TRUE(server.ok());
  const std::string chunked = numbered_lines(200 * 1024);
  server.serve("/page.htm", "<html>hello</html>");
  server.serve("/missing", "gone", "text/plain", 404);  // the status is not inspected
  server.serve("/empty", "");
  server.serve_chunked("/chunked", chunked, 3000);
  server.serve_trickle("/trickle", "abcdefghij", 3, 20, /*with_length=*/true);
  server.serve_trickle("/trickle-chunked", "klmnopqrst", 4, 20, /*with_length=*/false);
  // The redirect carries a length of its own; only the final response's counts.
  server.serve_handler("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/chunked");
    res.set_content("moved to /chunked", "text/plain");
  });

  struct Case {
    const char* path;
    std::string body;
    int64_t size;  // -1: no Content-Length, size() fails
  };
  const Case cases[] = {
      {"/page.htm", "<html>hello</html>", 18},
      {"/missing", "gone", 4},
      {"/empty", "", 0},
      {"/chunked", chunked, -1},
      {"/trickle", "abcdefghij", 10},
      {"/trickle-chunked", "klmnopqrst", -1},
      {"/moved", chunked, -1},
  };
  // One client for every case: a new open releases the previous transfer.
  HttpClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(client.open(server.url(c.path)));
    // A value no case expects: if size() answered true without storing a length, the comparison
    // below would fail, even for the empty body whose length is 0.
    int64_t size = -7;
    if (c.size < 0) {
      EXPECT_FALSE(client.size(size));
    } else {
      ASSERT_TRUE(client.size(size));
      EXPECT_EQ(size, c.size);
    }
    ReadResult r = read_all(client);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body, c.body);
    // The end is sticky: once the body has been read out, another read answers 0 again. With a
    // length of 0 the null buffer has nothing to receive.
    EXPECT_EQ(client.read(nullptr, 0), 0);
    // The counts add up over the whole loop, so the order of the table matters. "/moved" leads to
    // "/chunked" and has to come after it; placed earlier, it would already have raised the count
    // of "/chunked" to 2 when that case is checked.
    EXPECT_EQ(server.request_count(c.path), 1);
  }

  // A read waits for as many bytes as it may take, whatever the server's pace.
  ASSERT_TRUE(client.open(server.url("/trickle")));
  char block[8];
  ASSERT_EQ(client.read(block, 8), 8);
  EXPECT_EQ(std::string(block, 8), "abcdefgh");
  // Of the 10 bytes 2 are left, so the read comes back short because the body ends, and the end
  // itself is reported by the next call as 0.
  ASSERT_EQ(client.read(block, 8), 2);
  EXPECT_EQ(std::string(block, 2), "ij");
  EXPECT_EQ(client.read(block, 8), 0);

  // Closing a client that is already closed is allowed. Afterwards a read answers -1 rather than
  // 0, which keeps "nothing open" apart from "body finished".
  client.close();
  client.close();
  char byte;
  EXPECT_EQ(client.read(&byte, 1), -1);  // nothing open
  int64_t size;
  EXPECT_FALSE(client.size(size));
}

TEST(HttpClient, OpenFailsWithoutAServerOrWithAnotherScheme) {
  std::string dead_url;
  {
    // The inner scope destroys the server before its address is used, so the URL is well formed
    // and names a port that was in use, but its owner is gone.
    TestServer gone;
    ASSERT_TRUE(gone.ok());
    dead_url = gone.url("/x");
  }
  HttpClient client;
  EXPECT_FALSE(client.open(dead_url));
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "127.0.0.1/page", ""}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(client.open(url));
  }
}

TEST(HttpClient, BrokenConnectionFailsTheReadAfterTheBytesThatCame) {
  TestServer server;
  ASSERT_TRUE(server.ok());
  server.serve_handler("/cut", [](const httplib::Request&, httplib::Response& res) {
    // The response announces 1000 bytes. The provider is called with offset 0 and writes 500, then
    // with offset 500 and returns false, so the body ends 500 bytes short of its Content-Length.
    res.set_content_provider(1000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;  // drops the connection halfway
      return sink.write(std::string(500, 'x').data(), 500);
    });
  });
  HttpClient client;
  ASSERT_TRUE(client.open(server.url("/cut")));
  std::string got;
  // 300 does not divide 500: after one full block 200 bytes remain when the connection drops. They
  // must be handed over before the -1, or the collected text would be too short.
  char block[300];
  int64_t n;
  while ((n = client.read(block, sizeof block)) > 0) got.append(block, static_cast<std::size_t>(n));
  EXPECT_EQ(n, -1);
  EXPECT_EQ(got, std::string(500, 'x'));
}

TEST(HttpClient, SendsTheAgentAndTheExtraRequestLinesAsGiven) {
  TestServer server;
  ASSERT_TRUE(server.ok());
  const std::string picture = numbered_lines(40 * 1024);
  server.serve("/plain", "p");
  server.serve_gzip("/a.jpg", picture, "image/jpeg");

  HttpClient client;
  ASSERT_TRUE(client.open(server.url("/plain")));
  EXPECT_EQ(server.last_request("/plain").header("User-Agent"), "Mozilla/5.0");
  EXPECT_EQ(server.last_request("/plain").header("Referer"), "");

  // The picture request's header block; it names its own agent and encodings.
  const std::string address = server.url("/a.jpg");
  HttpOptions options;
  // Each line brings its own line break at the end, which open() accepts; a break further inside
  // is what makes it refuse, as the last part of this test shows.
  options.headers = {
      "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
      "application/vnd.ms-powerpoint, application/msword, */*\r\n",
      "Referer: " + address + "\r\n",
      "Accept-Language: zh-cn\r\n",
      "Accept-Encoding: gzip, deflate\r\n",
      "User-Agent: Mozilla/4.0\r\n",
      "Connection: Keep-Alive\r\n",
  };
  ASSERT_TRUE(client.open(address, options));
  ReadResult r = read_all(client, 102400);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, picture);  // decoded although the block replaced the encoding line
  const test::SeenRequest seen = server.last_request("/a.jpg");
  EXPECT_EQ(seen.header("Referer"), address);
  EXPECT_EQ(seen.header("Accept-Language"), "zh-cn");
  EXPECT_EQ(seen.header("Accept-Encoding"), "gzip, deflate");
  EXPECT_EQ(seen.header("User-Agent"), "Mozilla/4.0");
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(seen.header("Accept").rfind("image/gif, image/x-xbitmap", 0), 0u);
  EXPECT_EQ(seen.headers.count("Referer"), 1u);

  // A line break inside a line would add request lines of its own.
  HttpOptions smuggling;
  smuggling.headers = {"Referer: " + server.url("/x") + "\r\nX-Injected: 1"};
  EXPECT_FALSE(client.open(server.url("/plain"), smuggling));
  // The one request is the first open of this test; the refused open sent nothing.
  EXPECT_EQ(server.request_count("/plain"), 1);
}

TEST(HttpClient, FollowsAtMostTenRedirects) {
  TestServer server;
  ASSERT_TRUE(server.ok());
  server.serve("/final", "arrived");
  // Chains /<name>0 -> /<name>1 -> ... -> /final of `hops` redirects, mixing
  // absolute and relative locations and the redirect statuses.
  auto chain = [&](const std::string& name, int hops) {
    const int statuses[] = {301, 302, 303, 307, 308};
    for (int i = 0; i < hops; ++i) {
      // With three hops and the name "three": /three0 leads to /three1, that to /three2, and the
      // last index, 2, leads to /final.
      std::string next = i + 1 == hops ? "/final" : "/" + name + std::to_string(i + 1);
      // Even steps use an absolute location and odd ones a relative path, while the status goes
      // round in fives. Since 2 and 5 share no factor, a chain of ten meets each status in both
      // forms: 301 is absolute at step 0 and relative at step 5.
      server.serve_redirect("/" + name + std::to_string(i), i % 2 ? next : server.url(next), statuses[i % 5]);
    }
    return server.url("/" + name + "0");
  };
  struct Case {
    const char* name;
    int hops;
    bool followed;
  };
  for (const Case& c :
       {Case{"one", 1, true}, Case{"three", 3, true}, Case{"ten", 10, true}, Case{"eleven", 11, false}}) {
    SCOPED_TRACE(c.name);
    // The chains share /final, so its count carries over from case to case and only the difference
    // says whether this chain arrived.
    const int before = server.request_count("/final");
    HttpClient client;
    ASSERT_EQ(client.open(chain(c.name, c.hops)), c.followed);
    if (c.followed) {
      EXPECT_EQ(read_all(client).body, "arrived");
      int64_t size;
      ASSERT_TRUE(client.size(size));
      EXPECT_EQ(size, 7);  // the final response's length, not a redirect's
    }
    EXPECT_EQ(server.request_count("/final"), before + (c.followed ? 1 : 0));
    // Ten follows reach index 10 at most. For "eleven" that is the last link: /eleven10 is still
    // requested, but its redirect to /final would be the eleventh follow.
    for (int i = 0; i < c.hops && i <= 10; ++i)
      EXPECT_EQ(server.request_count("/" + std::string(c.name) + std::to_string(i)), 1);
  }

  server.serve_redirect("/loop", "/loop");
  HttpClient client;
  EXPECT_FALSE(client.open(server.url("/loop")));
  EXPECT_EQ(server.request_count("/loop"), 11);  // the request and ten follows
}

TEST(HttpClient, RedirectsNeverLeaveHttpAndHttps) {
  TestServer server;
  ASSERT_TRUE(server.ok());
  // The port belongs to the running server, so a client that did follow such a target would find a
  // listener there instead of failing for want of one.
  const std::string port = std::to_string(server.port());
  const std::string targets[] = {
      "file:///etc/hostname",
      "FILE:///etc/passwd",
      "ftp://127.0.0.1:" + port + "/x",
      "gopher://127.0.0.1:" + port + "/x",
      "dict://127.0.0.1:" + port + "/d:x",
      "scp://127.0.0.1/etc/hostname",
  };
  for (std::size_t i = 0; i < std::size(targets); ++i) {
    SCOPED_TRACE(targets[i]);
    const std::string path = "/away" + std::to_string(i);
    server.serve_redirect(path, targets[i]);
    HttpClient client;
    EXPECT_FALSE(client.open(server.url(path)));
    // The http request itself went out and was answered; the open failed on the target of the
    // redirect.
    EXPECT_EQ(server.request_count(path), 1);
  }
}

TEST(HttpClient, DecodesGzipAndReportsTheLengthOnTheWire) {
  TestServer server;
  ASSERT_TRUE(server.ok());
  // Decoded it is several times the client's buffer, so the decoded stream is
  // paused and resumed many times.
  const std::string plain = numbered_lines(1024 * 1024);
  server.serve_gzip("/big.htm", plain);
  HttpClient client;
  ASSERT_TRUE(client.open(server.url("/big.htm")));
  int64_t size = 0;
  ASSERT_TRUE(client.size(size));
  EXPECT_GT(size, 0);
  // The length is that of the compressed bytes, here below 262144 for a text of 1048576, so it
  // must not be taken as the number of bytes read() will deliver.
  EXPECT_LT(size, static_cast<int64_t>(plain.size()) / 4);
  ReadResult r = read_all(client);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body.size(), plain.size());
  // Compared as a bool, so that a mismatch does not print a megabyte of text.
  EXPECT_TRUE(r.body == plain);
  EXPECT_LE(client.peak_buffered(), HttpClient::kBufferCapacity);
}

TEST(HttpClient, LargeBodyStreamsThroughABoundedBuffer) {
  TestServer server;
  ASSERT_TRUE(server.ok());
  constexpr uint64_t kSize = 50ull * 1024 * 1024;
  server.serve_pattern("/movie.mp4", kSize);
  HttpClient client;
  ASSERT_TRUE(client.open(server.url("/movie.mp4")));
  int64_t size = 0;
  ASSERT_TRUE(client.size(size));
  EXPECT_EQ(static_cast<uint64_t>(size), kSize);
  std::vector<char> block(102400);
  uint64_t total = 0;
  // Offsets run from 0 to kSize - 1, so kSize itself can mean "no wrong byte". The first mismatch
  // replaces it and ends the comparing, while the loop goes on counting bytes.
  uint64_t first_wrong = kSize;
  int64_t n;
  while ((n = client.read(block.data(), block.size())) > 0) {
    for (int64_t i = 0; i < n && first_wrong == kSize; ++i)
      if (block[i] != test::pattern_byte(total + i)) first_wrong = total + i;
    // Added only after the comparison, which needs total to be the offset of the block's first
    // byte.
    total += n;
  }
  EXPECT_EQ(n, 0);
  EXPECT_EQ(total, kSize);
  EXPECT_EQ(first_wrong, kSize);
  // Without this lower bound a counter stuck at 0 would pass the limit below.
  EXPECT_GT(client.peak_buffered(), 0u);
  EXPECT_LE(client.peak_buffered(), HttpClient::kBufferCapacity);
}

TEST(HttpClient, VerifiesServerCertificates) {
  const test::TestCertificates& certs = test::test_certificates();
  ASSERT_FALSE(certs.ca_file.empty()) << "the openssl CLI could not make the test certificates";
  auto trusted = TestServer::https(TestServer::Cert::kTrusted);
  auto wrong_host = TestServer::https(TestServer::Cert::kWrongHost);
  auto self_signed = TestServer::https(TestServer::Cert::kSelfSigned);
  for (TestServer* s : {trusted.get(), wrong_host.get(), self_signed.get()}) {
    ASSERT_TRUE(s->ok());
    s->serve("/secret", "over tls");
  }
  TestServer plain;
  ASSERT_TRUE(plain.ok());
  plain.serve_redirect("/to-tls", trusted->url("/secret"));

  HttpOptions with_ca;
  with_ca.extra_ca_file = certs.ca_file;
  HttpOptions with_missing_ca;
  with_missing_ca.extra_ca_file = certs.ca_file + ".missing";
  struct Case {
    const char* name;
    std::string url;
    HttpOptions options;
    bool ok;
  };
  // The same address appears with the test CA, without it and with a missing CA file, so those
  // outcomes differ by the options alone.
  const Case cases[] = {
      {"trusted through the test CA", trusted->url("/secret"), with_ca, true},
      {"redirected from http", plain.url("/to-tls"), with_ca, true},
      {"test CA not given", trusted->url("/secret"), {}, false},
      {"CA file missing", trusted->url("/secret"), with_missing_ca, false},
      {"certificate for another host", wrong_host->url("/secret"), with_ca, false},
      {"self-signed", self_signed->url("/secret"), with_ca, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new client for each case, so that no connection or CA setting of an earlier one can decide
    // the result.
    HttpClient client;
    ASSERT_EQ(client.open(c.url, c.options), c.ok);
    if (c.ok) {
      EXPECT_EQ(read_all(client).body, "over tls");
    }
  }
  // Refused handshakes never reached a handler.
  EXPECT_EQ(wrong_host->request_count("/secret"), 0);
  EXPECT_EQ(self_signed->request_count("/secret"), 0);
}

// A stop request from another thread ends the call blocked on the network, and
// every later call of that thread fails.
TEST(HttpClient, StopRequestEndsABlockedCall) {
  TestServer server;
  ASSERT_TRUE(server.ok());
  server.serve_silence("/silent");
  server.serve_stall("/stalled", "head", "tail");
  server.serve("/fine", "fine");

  for (const char* path : {"/silent", "/stalled"}) {
    SCOPED_TRACE(path);
    const bool in_read = std::string(path) == "/stalled";
    ThreadRegistry registry;
    AutoResetEvent blocking;
    // These start as false, so a step the thread never reaches counts as not done. For "/silent"
    // the first two are never written, which is what the comparisons with in_read expect.
    std::atomic<bool> opened{false}, head_read{false}, blocked_call_failed{false}, later_calls_failed{false};
    auto thread = registry.start([&] {
      HttpClient client;
      char block[64];
      if (in_read) {
        opened = client.open(server.url(path));
        // Takes exactly the four bytes of "head", so the next read finds nothing waiting and has
        // to block on the stalled rest.
        head_read = client.read(block, 4) == 4 && std::string(block, 4) == "head";
        blocking.set();
        blocked_call_failed = client.read(block, sizeof block) == -1;
      } else {
        // Set before the open, since that call is the one that blocks. The event therefore says
        // only that the thread is about to call; wait_held() below covers the request reaching the
        // server.
        blocking.set();
        blocked_call_failed = !client.open(server.url(path));
      }
      int64_t size;
      HttpClient fresh;
      // The stop belongs to the thread and not to one client: the client that was interrupted
      // fails, and so does one that was never used before.
      later_calls_failed = client.read(block, sizeof block) == -1 && !client.size(size) &&
                           !client.open(server.url("/fine")) && !fresh.open(server.url("/fine"));
    });
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(blocking.wait_for(30s));
    ASSERT_TRUE(server.wait_held(path));
    // Lets curl's own start-up timers run out, so that only the stop request's
    // wake-up can end the wait (a broken wake-up hangs this test).
    std::this_thread::sleep_for(400ms);
    thread->request_stop();
    // The thread works on this iteration's locals by reference, so it has to be over before the
    // flags are judged and the locals go away.
    thread->wait_ended();  // hangs here if the stop did not wake the call
    EXPECT_EQ(opened.load(), in_read);
    EXPECT_EQ(head_read.load(), in_read);
    EXPECT_TRUE(blocked_call_failed);
    EXPECT_TRUE(later_calls_failed);
  }
  // The later opens failed before any request left the client.
  EXPECT_EQ(server.request_count("/fine"), 0);
}

}  // namespace
}  // namespace pagehaul
