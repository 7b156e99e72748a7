// Whole sessions against servers that misbehave on purpose: silence, stalls,
// trickles, huge and lying bodies, bad redirects and certificates, compressed
// bombs, and pages built to break the scanners or to escape the save root. Every
// case checks the same things: the session ends with its summary, nothing is
// written outside the save root, the data files stay readable, and the log
// line the program writes for the case appears where there is one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/format.h"
#include "control/crawl_position.h"
#include "control/download_queue.h"
#include "engine/address_naming.h"
#include "engine/engine_texts.h"
#include "engine/url_resolve.h"
#include "settings/history.h"
#include "support/session_harness.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::SessionHarness;
using test::TestServer;

const std::string kGif = "GIF89a" + std::string(200, 'g');

// A TCP listener that speaks no HTTP: it either never accepts (the kernel
// completes the handshake, nobody reads) or answers every connection with fixed
// raw bytes and closes it.
class RawServer {
 public:
  explicit RawServer(std::string reply = {}, bool accept = true) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    if (accept) thread_ = std::thread([this] { serve(); });
  }
  ~RawServer() {
    closing_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int connections() const { return connections_.load(); }

 private:
  void serve() {
    while (!closing_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      ++connections_;
      char request[4096];
      (void)::recv(client, request, sizeof request, 0);
      (void)::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      ::shutdown(client, SHUT_RDWR);
      ::close(client);
    }
  }

  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> closing_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A session whose save root lies a few folders below the temporary root, so
// that a name that climbs out of it lands where the walk below sees it.
class HostileSession {
 public:
  explicit HostileSession(Timings timings = test::fast_timings()) : h_(timings) {
    fs::remove(h_.save_root());  // the harness's own, unused here
    fs::create_directories(save_root());
    SettingsForm form;
    form.save_root = save_root().string();
    h_.store_settings(form);
    settings_bytes_ = read_file(h_.ctx().paths.settings_file);
  }

  SessionHarness& h() { return h_; }
  fs::path save_root() const { return h_.root() / "deep" / "a" / "b" / "save"; }
  fs::path site_folder(const std::string& base_url) const {
    return save_root() / "穗禾网站保存" / test::site_of(base_url);
  }

  // Runs a session and checks what every hostile case must leave behind.
  // limit: how long the session may take (tens of megabytes pass through a
  // sanitizer build slowly).
  void run(const std::string& address, std::array<bool, 6> kinds = test::kAllKinds, int depth = 0,
           std::chrono::seconds limit = std::chrono::seconds(60)) {
    ASSERT_TRUE(h_.start(address, kinds, depth)) << "nothing started for " << address;
    ASSERT_TRUE(h_.wait_session_end(limit)) << "no summary for " << address << "\n" << h_.log(0);
    expect_common(address);
  }

  void expect_common(const std::string& address) {
    EXPECT_FALSE(h_.summary().empty()) << h_.log(0);
    expect_nothing_outside_save_root();
    expect_data_files_intact(address);
  }

  void expect_nothing_outside_save_root() {
    const fs::path root = h_.root();
    const std::string save = fs::relative(save_root(), root).string();
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = fs::relative(it->path(), root).string();
      const bool inside = rel.rfind(save, 0) == 0 || rel.rfind("data", 0) == 0 || rel.rfind("program", 0) == 0;
      const bool ancestor = it->is_directory() && save.rfind(rel + "/", 0) == 0;
      EXPECT_TRUE(inside || ancestor) << "written outside the save root: " << rel;
    }
  }

  // setting.kbv unchanged, the history headed by the address, and the queue
  // file (when one is left) made only of storable entries and level markers.
  void expect_data_files_intact(const std::string& address) {
    const ProgramPaths& paths = h_.ctx().paths;
    EXPECT_EQ(read_file(paths.settings_file), settings_bytes_);
    const auto history = read_history(paths.history_file, kHistoryMax);
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front(), canonical_url(address)) << "kept in the one spelling the session uses";
    expect_queue_readable(read_file(paths.queue_file));
  }

  static void expect_queue_readable(const std::string& queue) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < queue.size(); ++i) {
      if (queue[i] != '\003') continue;
      std::string entry = queue.substr(from, i - from);
      const std::size_t marker = entry.find('\007');
      if (marker != std::string::npos) {
        EXPECT_EQ(entry.find_first_not_of("0123456789"), marker) << "damaged marker";
        entry.erase(0, marker + 1);
      }
      EXPECT_TRUE(is_storable_address(entry)) << "unstorable queue entry";
      from = i + 1;
    }
    // Only a level marker may follow the last entry.
    const std::string tail = queue.substr(from);
    EXPECT_TRUE(tail.empty() || (tail.back() == '\007' && tail.find_first_not_of("0123456789") == tail.size() - 1))
        << "unterminated queue entry";
  }

 private:
  SessionHarness h_;
  std::string settings_bytes_;
};

// --- Silence, stalls and trickles -------------------------------------------------

TEST(HostileServer, SilentAndStalledPagesAreEndedByTheWatchdog) {
  RawServer never_accepts({}, false);
  TestServer server;
  server.serve_silence("/silent.html");
  server.serve_stall("/stall.html", "<html><p>head of the page", "</p></html>", "text/html");

  struct Case {
    const char* name;
    std::string address;
  };
  const Case cases[] = {
      {"accepted by the kernel, never answered", never_accepts.url("/never.html")},
      {"request read, never answered", server.url("/silent.html")},
      {"headers and some body, then a stall", server.url("/stall.html")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostileSession s;
    s.run(c.address);
    EXPECT_NE(s.h().log(0).find(format(kTimeoutLine, c.address.c_str())), std::string::npos) << s.h().log(0);
    EXPECT_EQ(s.h().summary_counts(), "下载结束！共下载了0个网页，保存了0个文件，有1个文件未能下载。");
    EXPECT_TRUE(s.h().saved_files().empty());
  }
  server.release();
}

TEST(HostileServer, ATrickleFasterThanTheTimeOutIsNeverEnded) {
  // Two-second time-out; a byte every 200 ms for well over two seconds. Every
  // byte that arrives restarts the clock of the read waiting for it.
  TestServer server;
  const std::string page = "<img src=\"t.gif\"><p>slow</p>";
  const std::string gif = "GIF89a" + std::string(10, 't');
  server.serve_trickle("/slow.html", page, 2, 200, true, "text/html");
  server.serve_trickle("/t.gif", gif, 1, 200, false, "image/gif");
  HostileSession s;
  s.run(server.url("/slow.html"));
  EXPECT_EQ(s.h().log(0).find("连接网络超时"), std::string::npos) << s.h().log(0);
  EXPECT_EQ(s.h().summary_counts(), "全部下载完成！共下载了1个网页，保存了3个文件。");
  EXPECT_EQ(read_file(s.site_folder(server.base_url()) / "picture" / "1_t.gif"), gif);
}

// --- Sizes -------------------------------------------------------------------------

TEST(HostileServer, ATwentyMegabytePageIsSavedWhole) {
  TestServer server;
  constexpr uint64_t kSize = 20ull << 20;
  const std::string unit = "<p>0123456789abcdefghijklmnopqrstuvwxyz</p>";
  server.serve_handler("/huge.html", [unit](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kSize, "text/html", [unit](size_t offset, size_t length, httplib::DataSink& sink) {
      std::string block;
      for (size_t i = 0; i < std::min<size_t>(length, 64 * 1024); ++i) block += unit[(offset + i) % unit.size()];
      return sink.write(block.data(), block.size());
    });
  });
  HostileSession s;
  s.run(server.url("/huge.html"), test::kAllKinds, 0, std::chrono::seconds(240));
  EXPECT_EQ(fs::file_size(s.site_folder(server.base_url()) / "huge.html"), kSize);
  EXPECT_EQ(s.h().summary_counts(), "全部下载完成！共下载了1个网页，保存了2个文件。") << "the page and its text";
}

TEST(HostileServer, ATwoHundredMegabyteResourceIsStreamedWhole) {
  TestServer server;
  constexpr uint64_t kSize = 200ull << 20;
  server.serve("/big/index.html", "<a href=\"huge.flv\">clip</a>");
  server.serve_pattern("/big/huge.flv", kSize, "video/x-flv");
  HostileSession s;
  std::array<bool, 6> kinds{};
  kinds[kPages] = kinds[kVideo] = true;
  s.run(server.url("/big/index.html"), kinds);

  const fs::path saved = s.site_folder(server.base_url()) / "movie" / "1_huge.flv";
  ASSERT_TRUE(fs::exists(saved)) << s.h().log(0);
  EXPECT_EQ(fs::file_size(saved), kSize);
  std::FILE* f = std::fopen(saved.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  for (uint64_t at : {uint64_t{0}, uint64_t{102'399}, uint64_t{102'400}, kSize / 2 + 7, kSize - 1}) {
    ASSERT_EQ(std::fseek(f, static_cast<long>(at), SEEK_SET), 0);
    EXPECT_EQ(static_cast<char>(std::fgetc(f)), test::pattern_byte(at)) << "byte " << at;
  }
  std::fclose(f);
  EXPECT_EQ(s.h().summary_counts(), "全部下载完成！共下载了1个网页，保存了2个文件。");
}

TEST(HostileServer, BodiesThatLieAboutTheirLength) {
  auto reply = [](const std::string& type, std::size_t declared, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(declared) +
           "\r\nConnection: close\r\n\r\n" + body;
  };
  const std::string page = "<p>short page</p>";
  // 250,000 bytes promised, 150,000 sent: the first two 102,400-byte blocks of a
  // worker; the second never completes.
  const std::string picture = "GIF89a" + std::string(149'994, 'p');
  RawServer page_longer(reply("text/html", 1000, page));
  RawServer page_shorter(reply("text/html", 6, page));
  RawServer picture_longer(reply("image/gif", 250'000, picture));
  RawServer small_picture_longer(reply("image/gif", 1000, picture.substr(0, 500)));
  RawServer picture_shorter(reply("image/gif", 100, picture));

  {
    SCOPED_TRACE("page shorter than its Content-Length: the transfer failed, nothing saved");
    HostileSession s;
    s.run(page_longer.url("/p.html"));
    EXPECT_TRUE(s.h().saved_files().empty());
    EXPECT_NE(s.h().summary().find("共下载了0个网页"), std::string::npos);
  }
  {
    SCOPED_TRACE("page longer than its Content-Length: only the declared bytes");
    HostileSession s;
    s.run(page_shorter.url("/p.html"));
    EXPECT_EQ(read_file(s.site_folder(page_shorter.url("")) / "p.html"), "<p>sho");
  }
  TestServer server;
  server.serve("/l/index.html", "<img src=\"" + picture_longer.url("/a.gif") + "\"><img src=\"" +
                                    small_picture_longer.url("/b.gif") + "\"><img src=\"" +
                                    picture_shorter.url("/c.gif") + "\">");
  HostileSession s;
  s.run(server.url("/l/index.html"));
  const fs::path pictures = s.site_folder(server.base_url()) / "picture";
  // A cut transfer leaves nothing: neither the blocks written before the cut
  // under the file's name nor the part they were written to.
  EXPECT_FALSE(fs::exists(pictures / "1_a.gif"));
  EXPECT_FALSE(fs::exists(pictures / "2_b.gif"));
  EXPECT_EQ(read_file(pictures / "3_c.gif"), picture.substr(0, 100));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(pictures)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"3_c.gif"});
}

// --- Redirects and certificates ------------------------------------------------------

TEST(HostileServer, RedirectLoopsAndForeignSchemesAreNeverFollowed) {
  RawServer other(std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nroot"));
  TestServer server;
  server.serve_redirect("/loop/a.html", "/loop/b.html");
  server.serve_redirect("/loop/b.html", "/loop/a.html");
  server.serve_redirect("/self.html", "/self.html", 301);
  server.serve_redirect("/file.html", "file:///etc/passwd");
  server.serve_redirect("/ftp.html", "ftp://127.0.0.1:" + std::to_string(other.port()) + "/x");
  server.serve_redirect("/gopher.html", "gopher://127.0.0.1:" + std::to_string(other.port()) + "/1");
  server.serve_redirect("/file.gif", "file:///etc/passwd");
  server.serve_redirect("/ftp.gif", "ftp://127.0.0.1:" + std::to_string(other.port()) + "/x.gif");
  server.serve("/r/index.html", "<img src=\"/file.gif\"><img src=\"/ftp.gif\"><img src=\"/loop/a.gif\">");
  server.serve_redirect("/loop/a.gif", "/loop/a.gif");

  for (const char* path : {"/loop/a.html", "/self.html", "/file.html", "/ftp.html", "/gopher.html"}) {
    SCOPED_TRACE(path);
    HostileSession s;
    s.run(server.url(path));
    EXPECT_TRUE(s.h().saved_files().empty()) << s.h().log(0);
    EXPECT_NE(s.h().summary().find("共下载了0个网页"), std::string::npos);
  }
  EXPECT_LE(server.request_count("/self.html"), 11) << "at most ten redirects";

  HostileSession s;
  s.run(server.url("/r/index.html"));
  const auto files = s.h().saved_files();
  for (const auto& f : files) EXPECT_EQ(f.find(".gif"), std::string::npos) << f;
  EXPECT_EQ(other.connections(), 0) << "no redirect reached the other scheme's server";
}

// An HTTPS server on a certificate the test CA signed, valid only in 2020.
class ExpiredHttpsServer {
 public:
  ExpiredHttpsServer() {
    const fs::path dir = fs::path(test::test_certificates().ca_file).parent_path();
    const std::string config =
        "[ca]\ndefault_ca = d\n[d]\ndatabase = expired_index.txt\nnew_certs_dir = .\nserial = expired_serial\n"
        "default_md = sha256\npolicy = p\ncopy_extensions = copy\nunique_subject = no\n[p]\ncommonName = supplied\n";
    test::write_file(dir / "expired.cnf", config);
    test::write_file(dir / "expired_index.txt", "");
    test::write_file(dir / "expired_serial", "1000\n");
    const std::string cd = "cd '" + dir.string() + "' && openssl ";
    const std::string quiet = " >>expired.log 2>&1";
    ok_ = std::system((cd +
                       "req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout expired.key"
                       " -out expired.csr -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1" +
                       quiet)
                          .c_str()) == 0 &&
          std::system((cd +
                       "ca -batch -config expired.cnf -notext -in expired.csr -cert ca.pem -keyfile ca.key"
                       " -startdate 20200101000000Z -enddate 20200201000000Z -out expired.pem" +
                       quiet)
                          .c_str()) == 0;
    if (!ok_) return;
    server_ = std::make_unique<httplib::SSLServer>((dir / "expired.pem").c_str(), (dir / "expired.key").c_str());
    server_->Get("/.*", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      res.set_content("<p>expired</p>", "text/html");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~ExpiredHttpsServer() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return ok_ && port_ > 0; }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  int requests() const { return requests_.load(); }

 private:
  bool ok_ = false;
  int port_ = 0;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  std::atomic<int> requests_{0};
};

TEST(HostileServer, UntrustedAndExpiredCertificatesAreRefused) {
  auto untrusted = TestServer::https(TestServer::Cert::kSelfSigned);
  auto wrong_host = TestServer::https(TestServer::Cert::kWrongHost);
  ExpiredHttpsServer expired;
  ASSERT_TRUE(untrusted->ok() && wrong_host->ok() && expired.ok());
  untrusted->serve("/s.html", "<p>secure</p>");
  wrong_host->serve("/s.html", "<p>secure</p>");

  for (const std::string& address : {untrusted->url("/s.html"), wrong_host->url("/s.html"), expired.url("/s.html")}) {
    SCOPED_TRACE(address);
    HostileSession s;
    s.h().ctx().engine.extra_ca_file = test::test_certificates().ca_file;
    s.run(address);
    EXPECT_TRUE(s.h().saved_files().empty());
    EXPECT_NE(s.h().summary().find("共下载了0个网页"), std::string::npos);
  }
  EXPECT_EQ(untrusted->request_count("/s.html"), 0);
  EXPECT_EQ(wrong_host->request_count("/s.html"), 0);
  EXPECT_EQ(expired.requests(), 0);
}

// --- Compressed bombs ------------------------------------------------------------------

// A gzip body that decodes to decoded_size copies of one byte, built block by
// block so the plain bytes are never held whole.
std::string gzip_of_repeated(char byte, uint64_t decoded_size) {
  std::string packed;
  httplib::detail::gzip_compressor compressor;
  const std::string block(1 << 20, byte);
  auto sink = [&](const char* data, size_t n) {
    packed.append(data, n);
    return true;
  };
  for (uint64_t done = 0; done < decoded_size; done += block.size())
    compressor.compress(block.data(), block.size(), done + block.size() >= decoded_size, sink);
  return packed;
}

TEST(HostileServer, GzipBombsAreBoundedByTheBuffersTheyLandIn) {
  // 256 MB of "a" packed into about a quarter of a megabyte.
  constexpr uint64_t kDecoded = 256ull << 20;
  const std::string bomb = gzip_of_repeated('a', kDecoded);
  ASSERT_LT(bomb.size(), 1u << 20);
  TestServer server;
  auto serve_bomb = [&](const std::string& path, const std::string& type) {
    server.serve(path, bomb, type, 200, {{"Content-Encoding", "gzip"}});
  };
  serve_bomb("/bomb.html", "text/html");
  serve_bomb("/g/bomb.css", "text/css");
  server.serve("/g/index.html", "<link href=\"bomb.css\" rel=stylesheet>");
  // The program's own network time-out: one read of the bomb decodes megabytes,
  // which a sanitizer build on a busy machine may take longer than the tests'
  // short time-out to do, and the watchdog would end it as stalled.
  Timings timings = test::fast_timings();
  timings.network_timeout_seconds = Timings{}.network_timeout_seconds;

  {
    SCOPED_TRACE("as a page: refused past the largest page, never saved cut");
    HostileSession s(timings);
    s.run(server.url("/bomb.html"), test::kAllKinds, 0, std::chrono::seconds(240));
    EXPECT_FALSE(fs::exists(s.site_folder(server.base_url()) / "bomb.html"));
    // Refused is not saved: the page counts as a file that could not be downloaded.
    EXPECT_EQ(s.h().summary_counts(), "下载结束！共下载了0个网页，保存了0个文件，有1个文件未能下载。");
  }
  {
    SCOPED_TRACE("as a stylesheet: refused past the largest stylesheet, never saved cut");
    HostileSession s(timings);
    std::array<bool, 6> kinds{};
    kinds[kPages] = true;
    s.run(server.url("/g/index.html"), kinds);
    const fs::path site = s.site_folder(server.base_url());
    EXPECT_FALSE(fs::exists(site / "css" / "1_bomb.css"));
    EXPECT_NE(read_file(site / "index.html").find("href=\"" + server.url("/g/bomb.css") + "\""), std::string::npos)
        << "the page keeps the stylesheet's address";
  }
}

// --- Pages built to break the scanners ------------------------------------------------------

TEST(HostileServer, APageWithFiveThousandReferences) {
  // 5,000 same-site anchors and 5,000 references of one picture.
  TestServer server;
  std::string page = "<html>";
  for (int i = 0; i < 5000; ++i) {
    const std::string n = std::to_string(i);
    page += "<a href=\"/many/p" + n + ".html\">" + n + "</a><img src=\"/many/same.jpg\">\n";
  }
  server.serve("/many/index.html", page);
  server.serve("/many/same.jpg", "\xff\xd8" + std::string(300, 'j'), "image/jpeg");
  server.serve_silence("/many/p0.html");
  const std::string address = server.url("/many/index.html");
  {
    SCOPED_TRACE("pages: every anchor queued once, every reference rewritten");
    HostileSession s;
    std::array<bool, 6> kinds{};
    kinds[kPages] = true;
    ASSERT_TRUE(s.h().start(address, kinds, 1));
    ASSERT_TRUE(server.wait_held("/many/p0.html"));
    ASSERT_TRUE(s.h().wait_page_begun(server.url("/many/p0.html")));
    const std::string queue = read_file(s.h().ctx().paths.queue_file);
    HostileSession::expect_queue_readable(queue);
    EXPECT_EQ(std::count(queue.begin(), queue.end(), '\003'), 5000);
    s.h().controller().stop();
    server.release();
    ASSERT_TRUE(s.h().wait_session_end());
    s.expect_common(address);
    const std::string saved = read_file(s.site_folder(server.base_url()) / "index.html");
    std::size_t rewritten = 0;
    for (std::size_t at = saved.find("src=\"/many/same.jpg\""); at != std::string::npos;
         at = saved.find("/many/same.jpg", at + 1))
      ++rewritten;
    EXPECT_EQ(rewritten, 0u) << "no reference keeps its relative address";
    // Queued pages may have been fetched ahead; none after the stop is started or saved.
    EXPECT_FALSE(fs::exists(s.site_folder(server.base_url()) / "p1.html")) << "stopped before the second queued page";
  }
  {
    SCOPED_TRACE("pictures: one number, one worker, one fetch for every reference");
    HostileSession s;
    std::array<bool, 6> kinds{};
    kinds[kPictures] = true;
    s.run(address, kinds);
    EXPECT_EQ(server.request_count("/many/same.jpg"), 1);
    EXPECT_TRUE(fs::exists(s.site_folder(server.base_url()) / "picture" / "1_same.jpg"));
    EXPECT_EQ(s.h().summary_counts(), "全部下载完成！共下载了0个网页，保存了1个文件。");
    EXPECT_FALSE(fs::exists(s.site_folder(server.base_url()) / "picture" / "2_same.jpg"));
  }
}

TEST(HostileServer, ReferencesAroundTheLengthLimits) {
  // A long reference never ends the page's work: one whose file name the file
  // system would refuse is saved under a shortened name; one too long for an
  // address is not fetched. The reference after it is always fetched.
  TestServer server;
  auto name_of = [](std::size_t reference_size) {  // "/r/" + name + ".gif" is reference_size bytes
    return std::string(reference_size - 3 - 4, 'n');
  };
  for (std::size_t size : {200u, 511u, 2000u}) {
    SCOPED_TRACE(size);
    const std::string reference = "/r/" + name_of(size) + ".gif";
    ASSERT_EQ(reference.size(), size);
    const std::string page = "<img src=\"" + reference + "\"><img src=\"/r/after.gif\">";
    server.serve("/r/" + std::to_string(size) + ".html", page);
    server.serve(reference, kGif, "image/gif");
    server.serve("/r/after.gif", kGif, "image/gif");
    const int after_before = server.request_count("/r/after.gif");
    HostileSession s;
    s.run(server.url("/r/" + std::to_string(size) + ".html"));
    EXPECT_EQ(server.request_count("/r/after.gif"), after_before + 1);
    EXPECT_EQ(server.request_count(reference), size < 1900 ? 1 : 0);
    const fs::path site = s.site_folder(server.base_url());
    const std::string saved = read_file(site / (std::to_string(size) + ".html"));
    if (size == 200) {
      EXPECT_NE(saved.find("src=\"picture/1_" + name_of(size) + ".gif\""), std::string::npos) << saved;
    } else if (size == 511) {
      // The name is cut to what a file system takes, marked by a hash of the whole.
      const std::size_t at = saved.find("src=\"picture/1_nnn");
      ASSERT_NE(at, std::string::npos) << saved;
      const std::string name = saved.substr(at + 13, saved.find('"', at + 5) - at - 13);
      EXPECT_LE(name.size(), 255u);
      EXPECT_EQ(name.substr(name.size() - 4), ".gif");
      EXPECT_EQ(read_file(site / "picture" / name), kGif);
    } else {
      EXPECT_NE(saved.find("src=\"" + server.url(reference) + "\""), std::string::npos) << "no file, the address stays";
    }
    // A reference too long for an address takes no number.
    EXPECT_NE(saved.find(size < 1900 ? "src=\"picture/2_after.gif\"" : "src=\"picture/1_after.gif\""),
              std::string::npos);
  }
}

TEST(HostileServer, ControlBytesInAnchorsNeverReachTheQueueFile) {
  TestServer server;
  const std::string page = std::string("<a href=\"/c/x\003y.html\">a</a><a href=\"/c/p\007q.html\">b</a>") +
                           "<a href=\"/c/cr\r\nlf.html\">c</a><a href=\"/c/next.html\">d</a>" +
                           "<img src=\"/c/a.gif\">" + std::string(1, '\0') + "<img src=\"/c/hidden.gif\">";
  server.serve("/c/index.html", page);
  server.serve_silence("/c/next.html");
  server.serve("/c/a.gif", kGif, "image/gif");
  server.serve("/c/hidden.gif", kGif, "image/gif");
  HostileSession s;
  ASSERT_TRUE(s.h().start(server.url("/c/index.html"), test::kAllKinds, 1));
  // While the second page is held, the queue file holds what the first queued.
  ASSERT_TRUE(server.wait_held("/c/next.html"));
  const std::string queue = read_file(s.h().ctx().paths.queue_file);
  HostileSession::expect_queue_readable(queue);
  EXPECT_NE(queue.find("/c/next.html"), std::string::npos);
  for (char bad : {'\003', '\007'})
    EXPECT_EQ(queue.find(std::string("/c/") + (bad == '\003' ? "x" : "p") + bad), std::string::npos);
  server.release();
  ASSERT_TRUE(s.h().wait_session_end());
  s.expect_common(server.url("/c/index.html"));
  EXPECT_EQ(server.request_count("/c/a.gif"), 1);
  EXPECT_EQ(server.request_count("/c/hidden.gif"), 1) << "a zero byte is page content, not its end";
}

TEST(HostileServer, BrokenEncodingsAndMarkup) {
  // Text extraction stops with a failure at an unterminated <script>, <style> or
  // tag and at an "&" with no ";" anywhere behind it: the page is saved, its text
  // is neither counted nor logged as saved.
  TestServer server;
  struct Case {
    const char* path;
    std::string page;
    const char* text_part;  // nullptr: no text saved
  };
  const Case cases[] = {
      {"/e/utf8.html", "<p>bad \xff\xfe\xc3 utf-8 \xed\xa0\x80</p><img src=\"\xc3\x28.gif\">", "utf-8"},
      {"/e/gbk.html", "<p>\xd6\xd0\xce\xc4 gbk</p><img src=\"\xb1\\\xb1\\.gif\"><a href=\"\xd5\\.html\">x</a>", "gbk"},
      {"/e/amp.html", "<p>fish & chips &amp; peas</p>", "fish "},
      {"/e/script.html", "<p>before</p><script>var s = '<p>never</p>", nullptr},
      {"/e/style.html", "<p>before</p><style>p { color: red }", nullptr},
      {"/e/tag.html", "<p>before</p><img src=\"x.gif\"", nullptr},
      {"/e/bare_amp.html", "<p>fish & chips &amp peas &# &lt</p>", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    server.serve(c.path, c.page);
    HostileSession s;
    s.run(server.url(c.path), test::kAllKinds, 1);
    const fs::path site = s.site_folder(server.base_url());
    EXPECT_TRUE(fs::exists(site / fs::path(c.path).filename())) << "the page itself is saved";
    const bool text_logged = s.h().log(0).find("网页文本下载完成") != std::string::npos;
    EXPECT_EQ(text_logged, c.text_part != nullptr) << s.h().log(0);
    if (!c.text_part) continue;
    std::string text;
    for (const auto& entry : fs::directory_iterator(site / "text")) text += read_file(entry.path());
    EXPECT_NE(text.find(c.text_part), std::string::npos) << text;
  }
}

// --- Names built to escape the save root ------------------------------------------------------

TEST(HostileServer, NamesBuiltToEscapeTheSaveRoot) {
  TestServer server;
  const std::string long_name(300, 'n');
  const std::vector<std::string> references = {
      "../../../../../../escape1.gif",
      "%2e%2e/%2e%2e/%2e%2e/%2e%2e/escape2.gif",
      "..%2f..%2f..%2f..%2fescape3.gif",
      "/../../../../escape4.gif",
      "//127.0.0.1/escape5.gif",
      "..\\..\\..\\..\\escape6.gif",
      "a\\..\\..\\..\\b\\escape7.gif",
      long_name + ".gif",
      "x:y?.gif",
      "q?../../../escape8.gif",
      "...gif",
      "..gif",
      "/.gif",
  };
  std::string page;
  for (const auto& r : references) page += "<img src=\"" + r + "\">";
  page += "<a href=\"..\">up</a><a href=\"/n/../../..\">up</a><a href=\"%2e%2e/%2e%2e/x.html\">x</a>";
  server.serve("/n/index.html", page);
  server.serve("/n/..", "<p>dots</p>");
  for (const char* path :
       {"/escape1.gif", "/escape2.gif", "/escape4.gif", "/escape5.gif", "/n/..%2f..%2f..%2f..%2fescape3.gif",
        "/n/%2e%2e/%2e%2e/%2e%2e/%2e%2e/escape2.gif", "/n/x:y"})
    server.serve(path, kGif, "image/gif");

  // The page's own name from its address: dots, a query full of climbs, a long name.
  for (const std::string& path : {std::string("/n/index.html"), std::string("/n/..%2f..%2fp.html?../../../../q.html"),
                                  "/n/" + long_name + ".html", std::string("/n/.."), std::string("/n/%2e%2e")}) {
    SCOPED_TRACE(path);
    if (path != "/n/index.html" && path != "/n/..") server.serve(path, page);
    HostileSession s;
    s.run(server.url(path), test::kAllKinds, 1);
    for (const char* name : {"escape1.gif", "escape2.gif", "escape4.gif", "escape5.gif"})
      EXPECT_FALSE(fs::exists(s.h().root() / name));
  }
}

// --- Long run (not in CI: scripts/long_run.sh) ------------------------------------------------

struct ProcessSample {
  int pages = 0;
  long rss_kb = 0;
  int threads = 0;
  int fds = 0;
};

ProcessSample sample_process(int pages) {
  ProcessSample s;
  s.pages = pages;
  std::istringstream status(read_file("/proc/self/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) s.rss_kb = std::stol(line.substr(6));
    if (line.rfind("Threads:", 0) == 0) s.threads = std::stoi(line.substr(8));
  }
  for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++s.fds;
  return s;
}

// An unlimited-depth crawl of a generated site of PAGEHAUL_LONG_RUN_PAGES pages
// (1,000 by default), each with a picture, a style sheet and three same-site
// anchors; the process's memory, threads and open files are sampled as the pages
// go by. Prints the figures; fails on growth.
TEST(LongRun, DISABLED_UnlimitedDepthCrawlOfAGeneratedSite) {
  const char* env_pages = std::getenv("PAGEHAUL_LONG_RUN_PAGES");
  const int n = env_pages ? std::max(10, std::atoi(env_pages)) : 1000;
  TestServer server;
  server.serve("/site/style.css", "body { background:url(bg.png) }\n", "text/css");
  server.serve("/site/bg.png", "\x89PNG\r\n" + std::string(2000, 'b'), "image/png");
  for (int i = 0; i < 50; ++i)
    server.serve("/site/pic" + std::to_string(i) + ".gif", "GIF89a" + std::string(5000 + i, 'g'), "image/gif");
  for (int i = 0; i < n; ++i) {
    std::string page = "<html><head><link href=\"style.css\" rel=stylesheet></head><body><p>page " + std::to_string(i) +
                       "</p><img src=\"pic" + std::to_string(i % 50) + ".gif\">";
    for (int next : {i + 1, i + 2, (i * 37 + 11) % n})
      page += "<a href=\"p" + std::to_string(next % n) + ".html\">next</a>";
    server.serve("/site/p" + std::to_string(i) + ".html", page + "</body></html>");
  }

  SessionHarness h;
  std::vector<ProcessSample> samples;
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    int last = -1;
    while (!done) {
      const int pages = h.controller().progress().pages_saved;
      if (pages != last) {
        samples.push_back(sample_process(pages));
        last = pages;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(h.start(server.url("/site/p0.html"), test::kAllKinds, kUnlimitedDepth));
  const bool ended = h.wait_session_end(std::chrono::seconds(3600));
  done = true;
  sampler.join();
  ASSERT_TRUE(ended);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);

  std::printf("summary: %s\n", h.summary().c_str());
  std::printf("%d-page site crawled in %lld s\n", n, static_cast<long long>(seconds.count()));
  std::printf("%8s %10s %8s %6s\n", "pages", "rss_kb", "threads", "fds");
  const int step = std::max(1, n / 10);
  for (const auto& s : samples)
    if (s.pages % step == 0 || &s == &samples.back())
      std::printf("%8d %10ld %8d %6d\n", s.pages, s.rss_kb, s.threads, s.fds);
  ASSERT_FALSE(samples.empty());

  // From the tenth of the crawl on, nothing may keep growing with the pages.
  auto at_least = [&](int pages) {
    for (const auto& s : samples)
      if (s.pages >= pages) return s;
    return samples.back();
  };
  const ProcessSample early = at_least(n / 10);
  long max_rss = 0;
  int max_threads = 0, max_fds = 0;
  for (const auto& s : samples) {
    if (s.pages < n / 10) continue;
    max_rss = std::max(max_rss, s.rss_kb);
    max_threads = std::max(max_threads, s.threads);
    max_fds = std::max(max_fds, s.fds);
  }
  std::printf("from page %d on: rss %ld -> max %ld kB, threads %d -> max %d, fds %d -> max %d\n", early.pages,
              early.rss_kb, max_rss, early.threads, max_threads, early.fds, max_fds);
  // The test's window port keeps every log line: part of the growth is that record.
  std::size_t log_bytes = 0;
  for (int channel : {0, 1})
    for (const auto& line : h.port().appended_lines(channel)) log_bytes += line.size();
  std::printf("log lines kept by the test's window port: %zu kB\n", log_bytes / 1024);
  EXPECT_NE(h.summary().find("共下载了" + std::to_string(n) + "个网页"), std::string::npos) << h.summary();
  EXPECT_LE(max_rss - early.rss_kb, 16 * 1024) << "memory grows with the pages";
  // The engine's threads: page, text, link, dispatcher, watchdog and seven workers.
  EXPECT_LE(max_threads - early.threads, 12);
  EXPECT_LE(max_fds - early.fds, 16) << "file descriptors grow with the pages";
}

}  // namespace
}  // namespace pagehaul
