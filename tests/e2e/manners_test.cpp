// The crawler's manners as a site sees them, through pagehaul-cli against
// servers on 127.0.0.1: robots.txt and "nofollow", one User-Agent on every
// request, the wait between requests, the rate limit, Retry-After and retries.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_run.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::run_cli;
using test::shell_quoted;
using test::TempDir;
using test::TestServer;
using Clock = std::chrono::steady_clock;

// Tests compare saved files with these 72 bytes, and the resume test builds its longer body on top
// of them.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'p');

// saved_file() searches this same "save" folder, so the two must be changed together.
std::string save_args(const TempDir& dir) { return "-P " + shell_quoted((dir / "save").string()) + " "; }

// The saved file whose name ends in name, or "" when none was saved.
std::string saved_file(const TempDir& dir, const std::string& name) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir / "save", ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string path = it->path().string();
    // The size check comes first because the subtraction is unsigned and would wrap for a path
    // shorter than name. This is a plain suffix match: "r.png" also fits a path ending in
    // "far.png", so names within one test should not end in one another.
    if (it->is_regular_file() && path.size() >= name.size() &&
        path.compare(path.size() - name.size(), name.size(), name) == 0)
      return path;
  }
  // Also reached when the save folder does not exist. The dropped connection test relies on the
  // empty string when it joins two lookups.
  return {};
}

TEST(Manners, RobotsTxtKeepsFollowedAddressesOutAndIsAskedOnce) {
  TestServer server;
  server.serve("/robots.txt", "User-agent: *\nDisallow: /private/\n", "text/plain");
  server.serve("/index.html", "<a href=\"/public.html\">p</a> <a href=\"/private/secret.html\">s</a>");
  server.serve("/public.html", "<img src=\"/private/p.png\"><img src=\"/ok.png\"> <a href=\"/more.html\">m</a>");
  server.serve("/more.html", "<p>more</p>");
  server.serve("/private/secret.html", "<p>secret</p>");
  server.serve("/private/p.png", kPng, "image/png");
  server.serve("/ok.png", kPng, "image/png");

  TempDir dir;
  // Depth 2 is needed to reach /more.html: index.html links to public.html, which links to it.
  // Three pages are therefore allowed, while secret.html and p.png make up the two addresses held
  // back.
  const CliRun run = run_cli(dir, save_args(dir) + "-v --depth 2 " + server.url("/index.html"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(server.request_count("/robots.txt"), 1) << "asked once per host and session";
  EXPECT_EQ(server.request_count("/private/secret.html"), 0);
  EXPECT_EQ(server.request_count("/private/p.png"), 0) << "a followed page's files obey it too";
  EXPECT_EQ(server.request_count("/ok.png"), 1);
  EXPECT_EQ(server.request_count("/more.html"), 1);
  // The reason on the verbose channel, the count apart from failed files.
  EXPECT_NE(run.errors.find("/private/secret.html: robots.txt of http://127.0.0.1:"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("(Disallow: /private/)"), std::string::npos) << run.errors;
  EXPECT_NE(run.output.find("全部下载完成！共下载了3个网页"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("另有2个网址按robots.txt未下载。"), std::string::npos) << run.output;

  // A typed address is fetched as asked, and so are its own files.
  server.serve("/private/typed.html", "<img src=\"/private/p.png\">");
  // The request counts add up over all runs on this server. /private/p.png stood at 0 after the
  // first run, so the 1 below belongs to this one.
  const CliRun typed = run_cli(dir, save_args(dir) + server.url("/private/typed.html"));
  EXPECT_EQ(typed.status, 0) << typed.output;
  EXPECT_EQ(server.request_count("/private/typed.html"), 1);
  EXPECT_EQ(server.request_count("/private/p.png"), 1);

  // --robots=off (and wget's -e robots=off) follows every link.
  const CliRun off = run_cli(dir, save_args(dir) + "--yes -e robots=off --depth 1 " + server.url("/index.html"));
  EXPECT_EQ(off.status, 0) << off.output;
  EXPECT_EQ(server.request_count("/private/secret.html"), 1);
  // Still the single request of the first run: neither the typed address nor the run with
  // robots=off asked for the file again.
  EXPECT_EQ(server.request_count("/robots.txt"), 1);
}

TEST(Manners, RobotsTxtThatCannotBeReadRefusesTheHostUnlessItIsMissing) {
  struct Case {
    int status;     // what /robots.txt answers
    bool followed;  // whether the linked page is fetched
  };
  // A 404 or 403 counts as having no rules, so the link is followed. A 500 or 503 leaves the rules
  // unknown, so the link is not followed.
  for (const Case c : {Case{404, true}, Case{403, true}, Case{500, false}, Case{503, false}}) {
    TestServer server;
    server.serve("/robots.txt", "no", "text/plain", c.status);
    server.serve("/index.html", "<a href=\"/next.html\">n</a>");
    server.serve("/next.html", "<p>next</p>");
    TempDir dir;
    const CliRun run = run_cli(dir, save_args(dir) + "--tries 1 --depth 1 " + server.url("/index.html"));
    // The status is 0 in all four rows: a link held back by robots.txt is not a failed download.
    EXPECT_EQ(run.status, 0) << c.status << run.output;
    EXPECT_EQ(server.request_count("/next.html"), c.followed ? 1 : 0) << c.status;
  }
}

// The two pages vary the spelling on purpose: upper-case names with a list of values in double
// quotes, then lower case with the single value "none", which stands for both noindex and
// nofollow.
TEST(Manners, NofollowMetaStopsFollowingThatPage) {
  TestServer server;
  server.serve("/nf.html",
               "<html><head><META NAME=\"Robots\" CONTENT=\"noindex, nofollow\"></head>"
               "<body><a href=\"/a.html\">a</a></body></html>");
  server.serve("/none.html", "<meta name='robots' content='none'><a href=\"/b.html\">b</a>");
  server.serve("/a.html", "<p>a</p>");
  server.serve("/b.html", "<p>b</p>");
  TempDir dir;
  EXPECT_EQ(run_cli(dir, save_args(dir) + "--depth 1 " + server.url("/nf.html")).status, 0);
  EXPECT_EQ(run_cli(dir, save_args(dir) + "--depth 1 " + server.url("/none.html")).status, 0);
  EXPECT_EQ(server.request_count("/a.html"), 0);
  EXPECT_EQ(server.request_count("/b.html"), 0);
  // robots=off lifts the meta tag as well as robots.txt. The count of /a.html was 0 just before,
  // so the one request comes from this run.
  EXPECT_EQ(run_cli(dir, save_args(dir) + "--yes --robots=off --depth 1 " + server.url("/nf.html")).status, 0);
  EXPECT_EQ(server.request_count("/a.html"), 1);
}

TEST(Manners, OneUserAgentOnEveryRequest) {
  struct Case {
    const char* name;
    std::string args;
    std::string stored;  // network.ini
    std::string agent;
  };
  // The third row gives both an option and a stored value, and the option must win. The last one
  // puts the user agent between other settings, so it has to be picked out by its key.
  const Case cases[] = {
      {"default", "", "", "Mozilla/5.0 (compatible; pagehaul/3.4)"},
      {"option", "-U 'Probe/1.0 (test)'", "", "Probe/1.0 (test)"},
      {"long option beats the stored one", "--user-agent=Probe/2.0", "user-agent=Stored/9\n", "Probe/2.0"},
      {"settings", "", "robots=on\nuser-agent=Stored/1.0 (settings)\ntries=3\n", "Stored/1.0 (settings)"},
  };
  for (const Case& c : cases) {
    TestServer server;
    server.serve("/ua.html", "<img src=\"/ua.png\"><a href=\"/ua2.html\">2</a>");
    server.serve("/ua2.html", "<img src=\"/ua2.png\">");
    server.serve("/ua.png", kPng, "image/png");
    server.serve("/ua2.png", kPng, "image/png");
    TempDir dir;
    // The settings file has to be in place before the program starts. Rows without a stored value
    // leave it out altogether, so the default is tested with no file present.
    if (!c.stored.empty()) {
      fs::create_directories(dir / "data");
      test::write_file(dir / "data" / "network.ini", c.stored);
    }
    const CliRun run = run_cli(dir, save_args(dir) + c.args + " --depth 1 " + server.url("/ua.html"));
    EXPECT_EQ(run.status, 0) << c.name << run.output;
    const auto seen = server.requests();
    EXPECT_EQ(seen.size(), 5u) << c.name << ": the pages, their pictures and robots.txt";
    // The log includes the request for robots.txt, which has to carry the same agent as the pages
    // and pictures.
    for (const auto& r : seen) {
      EXPECT_EQ(r.header("User-Agent"), c.agent) << c.name << " " << r.path;
      EXPECT_EQ(r.header("Accept-Language"), "zh-cn") << c.name << " " << r.path;
    }
  }
}

TEST(Manners, WaitSpacesTheRequestsToOneHost) {
  TestServer server;
  server.serve("/w.html", "<img src=\"/w1.png\"><img src=\"/w2.png\"><img src=\"/w3.png\">");
  for (const char* p : {"/w1.png", "/w2.png", "/w3.png"}) server.serve(p, kPng, "image/png");
  TempDir dir;
  const CliRun run = run_cli(dir, save_args(dir) + "--wait 1 " + server.url("/w.html"));
  EXPECT_EQ(run.status, 0) << run.output;
  auto seen = server.requests();
  // The page and its three pictures. Nothing asks for robots.txt here, since no link is followed;
  // a fifth request would add a gap the test does not expect.
  ASSERT_EQ(seen.size(), 4u);
  // Sorted by arrival so that each gap is taken between neighbours in time. Four requests give
  // three gaps of at least 1000 ms.
  std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  // One at a time, each a second after the one before ended.
  for (std::size_t i = 1; i < seen.size(); ++i)
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(seen[i].at - seen[i - 1].at).count(), 1000)
        << seen[i].path;
}

// Each picture's handler counts itself in and out, and the highest count reached is compared with
// the limit in force.
TEST(Manners, ConnectionsPerHostBoundTheTransfersAtOnce) {
  struct Case {
    std::string args;
    int fewest, most;  // the bounds of the most transfers seen at once
  };
  // Without the option the limit is 4, and seven pictures are enough to reach it exactly. With a
  // limit of 7 all seven would have to overlap for an exact match, so 5 is accepted as the lower
  // bound to allow for uneven starts.
  for (const Case& c :
       {Case{"", 4, 4}, Case{"--connections-per-host 1", 1, 1}, Case{"--connections-per-host=7", 5, 7}}) {
    TestServer server;
    std::string page;
    std::atomic<int> now{0}, most{0};
    for (int i = 0; i < 7; ++i) {
      const std::string name = "/c" + std::to_string(i) + ".png";
      page += "<img src=\"" + name + "\">";
      server.serve_handler(name, [&now, &most](const httplib::Request&, httplib::Response& res) {
        const int at_once = ++now;
        int seen = most.load();
        // Raises the maximum without a lock. If another handler changes it first, the exchange
        // fails and loads the new value into seen. With at_once 3 and seen 2, a maximum meanwhile
        // raised to 4 ends the loop and is kept.
        while (at_once > seen && !most.compare_exchange_weak(seen, at_once)) {
        }
        // Holds each request open long enough for the others allowed at the same time to arrive
        // and be counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Counted out before the response is sent, which happens after the handler returns.
        // Otherwise the client could start its next transfer while this one still counted, and a
        // limit of 4 could show as 5.
        --now;
        res.set_content(kPng, "image/png");
      });
    }
    server.serve("/c.html", page);
    TempDir dir;
    const CliRun run = run_cli(dir, save_args(dir) + c.args + " " + server.url("/c.html"));
    EXPECT_EQ(run.status, 0) << c.args << run.output;
    EXPECT_GE(most.load(), c.fewest) << c.args;
    EXPECT_LE(most.load(), c.most) << c.args;
  }
}

TEST(Manners, TimeoutSetsTheIdleTimeOut) {
  // The page arrives but its picture stalls after four bytes, so the run ends with 3 for a failed
  // file, not with the 4 of a failed start page.
  TestServer server;
  server.serve("/t.html", "<img src=\"/t.png\">");
  server.serve_stall("/t.png", std::string("\x89PNG", 4), "rest", "image/png");
  TempDir dir;
  const auto began = Clock::now();
  const CliRun run = run_cli(dir, save_args(dir) + "-v --timeout 2 --tries 1 " + server.url("/t.html"));
  EXPECT_EQ(run.status, 3) << run.output;
  // Well below the 16 s the program waits without the option.
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(12));
  // Called after the run has ended, so the stalled picture gets no help while the time-out is
  // being measured.
  server.release();
}

TEST(Manners, RetryAfterIsWaitedForThenTheFileIsSaved) {
  TestServer server;
  std::atomic<int> calls{0};
  server.serve("/r.html", "<img src=\"/r.png\">");
  server.serve_handler("/r.png", [&calls](const httplib::Request&, httplib::Response& res) {
    // fetch_add returns the count before the call, so only the first request gets the 429 and the
    // second gets the picture.
    if (calls.fetch_add(1) == 0) {
      res.status = 429;
      res.set_header("Retry-After", "2");
      res.set_content("slow down", "text/plain");
      return;
    }
    res.set_content(kPng, "image/png");
  });
  TempDir dir;
  const CliRun run = run_cli(dir, save_args(dir) + server.url("/r.html"));
  EXPECT_EQ(run.status, 0) << run.output;
  std::vector<Clock::time_point> times;
  for (const auto& r : server.requests())
    if (r.path == "/r.png") times.push_back(r.at);
  // Asserted, not just expected, because times[1] is read next and must exist.
  ASSERT_EQ(times.size(), 2u);
  // Measured from arrival to arrival. The wait can only begin once the 429 has been received, so
  // the gap cannot be shorter than the 2 s asked for.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(times[1] - times[0]).count(), 2000);
  EXPECT_EQ(test::read_file(saved_file(dir, "r.png")), kPng);

  // Longer than the program waits: the file fails at once, with the server's reason.
  server.serve("/far.html", "<img src=\"/far.png\">");
  // 600 s is beyond the 300 s the program is willing to wait, so it must give up without waiting
  // or asking again.
  server.serve("/far.png", "later", "text/plain", 503, {{"Retry-After", "600"}});
  const auto began = Clock::now();
  const CliRun far = run_cli(dir, save_args(dir) + "-v " + server.url("/far.html"));
  EXPECT_EQ(far.status, 3) << far.output;
  // Far below both 300 s and 600 s, so a run that waited for either would fail here.
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(60));
  EXPECT_EQ(server.request_count("/far.png"), 1);
  EXPECT_NE(far.errors.find("the server asks to wait 600 s (Retry-After), beyond 300 s"), std::string::npos)
      << far.errors;
}

TEST(Manners, FailuresThatPassAreRetriedWithBackOff) {
  // 503 twice, then the page: three tries (the default) bring it.
  TestServer server;
  std::atomic<int> calls{0};
  server.serve_handler("/flaky.html", [&calls](const httplib::Request&, httplib::Response& res) {
    // The calls numbered 0 and 1 get the 503 and call 2 gets the page, so the third and last
    // default try is the one that succeeds.
    if (calls.fetch_add(1) < 2) {
      res.status = 503;
      res.set_content("busy", "text/plain");
      return;
    }
    res.set_content("<p>here</p>", "text/html");
  });
  TempDir dir;
  const CliRun run = run_cli(dir, save_args(dir) + server.url("/flaky.html"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(calls.load(), 3);
  // --tries 1 asks once and reports the start page failed.
  calls = 0;
  // Resetting the counter makes the handler fail again. Left at 3 it would serve the page at once,
  // and the single try would succeed.
  const CliRun once = run_cli(dir, save_args(dir) + "--yes --tries 1 " + server.url("/flaky.html"));
  EXPECT_EQ(once.status, 4) << once.output;
  EXPECT_EQ(calls.load(), 1);
}

TEST(Manners, ABodyThatBreaksOffGoesOnWithRange) {
  TestServer server;
  // Each filler byte depends on its offset, 'a' plus the offset modulo 26, so offset 72 holds 'u'.
  // A part joined at the wrong place therefore shows up in the final comparison.
  std::string body = kPng;
  while (body.size() < 300 * 1024) body += static_cast<char>('a' + body.size() % 26);
  // The body is 300 * 1024 = 307200 bytes, so half is 153600. That is no multiple of 26, so the
  // second half is not a repeat of the first.
  const std::size_t half = body.size() / 2;
  server.serve("/cut.html", "<img src=\"/cut.png\">");
  server.serve_handler("/cut.png", [body, half](const httplib::Request& req, httplib::Response& res) {
    // Sent with both kinds of answer: the client needs the tag from the broken transfer to name it
    // when it resumes.
    res.set_header("ETag", "\"v1\"");
    if (req.has_header("Range")) {
      res.set_content(body, "image/png");  // the server answers the range itself (206)
      return;
    }
    // Announces the full length but delivers only half. A call at offset 0 writes 153600 bytes,
    // and the next one at 153600 returns false, which closes the connection early.
    res.set_content_provider(body.size(), "image/png",
                             [body, half](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               if (offset >= half) return false;  // the connection breaks off here
                               sink.write(body.data() + offset, std::min(length, half - offset));
                               return true;
                             });
  });
  TempDir dir;
  const CliRun run = run_cli(dir, save_args(dir) + server.url("/cut.html"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(server.request_count("/cut.png"), 2);
  // The range starts at the first byte not yet received, "bytes=153600-", so everything that
  // arrived before the break has to be kept.
  EXPECT_EQ(server.last_request("/cut.png").header("Range"), "bytes=" + std::to_string(half) + "-");
  // If-Range makes the server send the whole file when its tag has changed, so halves of two
  // different versions are not joined.
  EXPECT_EQ(server.last_request("/cut.png").header("If-Range"), "\"v1\"");
  // Compared with == inside EXPECT_TRUE so that a failure does not print two bodies of 300 KB.
  EXPECT_TRUE(test::read_file(saved_file(dir, "cut.png")) == body) << "the whole file, once";
}

// A server that closes its first connection without a word, then answers.
class DroppingServer {
 public:
  // addr starts zeroed, so bind gets port 0 and the system picks a free port, which getsockname
  // then reads back. If a step fails, port_ stays 0 and no thread starts, so a caller has to check
  // port() first.
  explicit DroppingServer(std::string body) : body_(std::move(body)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket is listening and port_ is set, since the thread uses the
    // members straight away.
    thread_ = std::thread([this] { serve(); });
  }
  ~DroppingServer() {
    // The flag is set before the socket is shut down, so that the thread, woken from accept, finds
    // the loop at its end. The join has to come last: destroying a thread that is still joinable
    // ends the program.
    closing_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  void serve() {
    while (!closing_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      // The usual way out: accept fails once the destructor has shut down the listening socket.
      if (c < 0) return;
      char buf[4096];
      std::string request;
      // Reads up to the blank line that ends the request headers, which may arrive in several
      // pieces. A client that closes early or a read error leaves the loop too.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      // The old count decides: 0 for the first connection, which is closed without a byte, and
      // more than 0 for later ones, which get the page. Counting before the reply means the number
      // is up to date once the client has its answer.
      if (connections_.fetch_add(1) > 0) {
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body_.size()) +
            "\r\nConnection: close\r\n\r\n" + body_;
        if (::write(c, reply.data(), reply.size()) < 0) {
          // The client went away: nothing to tell.
        }
      }
      ::close(c);
    }
  }
  std::string body_;
  int fd_ = -1;
  int port_ = 0;
  // Both atomics are shared between the test's thread and the server's thread without a lock.
  std::atomic<bool> closing_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

TEST(Manners, DroppedConnectionOnTheStartPageIsRetried) {
  DroppingServer server("<p>second time lucky</p>");
  ASSERT_GT(server.port(), 0);
  TempDir dir;
  const CliRun run = run_cli(dir, save_args(dir) + "http://127.0.0.1:" + std::to_string(server.port()) + "/drop.html");
  EXPECT_EQ(run.status, 0) << run.output;
  // One connection was dropped and one answered, so exactly one retry took place.
  EXPECT_EQ(server.connections(), 2);
  // The page may be saved with either ending. The lookup that finds nothing returns an empty
  // string, so joining the two gives the path of the one that exists.
  EXPECT_NE(test::read_file(saved_file(dir, "drop.htm") + saved_file(dir, "drop.html")).find("second time lucky"),
            std::string::npos);
}

// Slow on purpose: a 2 MB file at 200 KiB/s. Left out with ctest -E Slow.
TEST(MannersSlow, LimitRateHoldsTheSessionToItsRate) {
  TestServer server;
  server.serve("/big.html", "<img src=\"/big.png\">");
  // 2 MiB is 2097152 bytes, which at 204800 bytes a second takes about 10.2 s.
  server.serve_pattern("/big.png", 2 * 1024 * 1024, "image/png");
  TempDir dir;
  const auto began = Clock::now();
  const CliRun run = run_cli(dir, save_args(dir) + "--limit-rate 200k " + server.url("/big.html"));
  const auto took = Clock::now() - began;
  EXPECT_EQ(run.status, 0) << run.output;
  // A little under the 10.2 s worked out from the rate, to allow for a faster start. There is no
  // upper bound, as a busy machine may take longer.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 9000);
  // The full size shows that the time was spent on the whole file and not on a transfer that broke
  // off.
  EXPECT_EQ(fs::file_size(saved_file(dir, "big.png")), 2u * 1024 * 1024);
}

}  // namespace
}  // namespace pagehaul
