// A download that stops part-way (a cut connection, a kill) leaves its bytes
// beside the file's name, and the next run asks the server for the rest only;
// a part nobody takes up is gone after the next run into its folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/partial_files.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::read_file;
using test::run_cli;
using test::shell_quoted;
using test::TempDir;
using test::TestServer;

std::string body_of(char version, std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(version)) % 251);
  return body;
}

// The test server would cut a range out of the answer on its own, and knows
// nothing of If-Range: these handlers answer ranges as a real server does.
void answer_ranges_here(const httplib::Request& req) { const_cast<httplib::Request&>(req).ranges.clear(); }

// Serves body at path as a server that keeps ranges does: ETag and
// Last-Modified, "Range: bytes=N-" answered 206 unless an If-Range names
// another version. While cut_at is set, a whole answer breaks off after that
// many bytes.
struct RangeFile {
  std::atomic<std::size_t> cut_at{0};

  // A new version of the file; an answer under way keeps the version it began with.
  void put(std::string body, std::string etag) {
    std::lock_guard lock(mutex_);
    version_ = std::make_shared<const Version>(Version{std::move(body), std::move(etag)});
  }
  std::string body() const { return current()->body; }

  void serve(TestServer& server, const std::string& path) {
    server.serve_handler(path, [this](const httplib::Request& req, httplib::Response& res) {
      answer_ranges_here(req);
      const std::shared_ptr<const Version> v = current();
      res.set_header("ETag", v->etag);
      res.set_header("Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT");
      const std::string range = req.get_header_value("Range");
      const std::string if_range = req.get_header_value("If-Range");
      std::size_t from = 0;
      if (range.rfind("bytes=", 0) == 0 && (if_range.empty() || if_range == v->etag)) {
        from = std::stoul(range.substr(6));
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(v->body.size() - 1) +
                                            "/" + std::to_string(v->body.size()));
      }
      const std::size_t cut = from == 0 ? cut_at.load() : 0;
      res.set_content_provider(v->body.size() - from, "image/png",
                               [v, from, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                 const std::size_t at = from + offset;
                                 if (cut > 0 && at >= cut) return false;  // the connection breaks
                                 const std::size_t end = cut > 0 ? cut : v->body.size();
                                 return sink.write(v->body.data() + at, std::min<std::size_t>(end - at, 32768));
                               });
    });
  }

 private:
  struct Version {
    std::string body;
    std::string etag;
  };
  std::shared_ptr<const Version> current() const {
    std::lock_guard lock(mutex_);
    return version_;
  }
  mutable std::mutex mutex_;
  std::shared_ptr<const Version> version_;
};

std::string save_args(const TempDir& dir) { return "--layout site -P " + shell_quoted((dir / "save").string()) + " "; }

fs::path host_folder(const TempDir& dir, const TestServer& server) {
  return dir / "save" / "穗禾网站保存" / ("127.0.0.1:" + std::to_string(server.port()));
}

fs::path partial_of(const fs::path& file) {
  return file.parent_path() / ("." + file.filename().string() + ".pagehaul-part");
}

TEST(PartialDownload, ATransferCutPartWayIsContinuedByTheNextRunWhileTheFileIsTheSame) {
  struct Case {
    const char* what;
    bool changed;  // the server's file changed between the two runs
  };
  for (const Case c : {Case{"unchanged", false}, Case{"changed", true}}) {
    SCOPED_TRACE(c.what);
    TestServer server;
    server.serve("/index.html", "<html><body><img src=\"/big.png\"></body></html>");
    RangeFile file;
    file.put(body_of('a', 300000), "\"v1\"");
    file.cut_at = 120000;
    file.serve(server, "/big.png");
    TempDir dir;
    const std::string page = server.url("/index.html");
    // One try: the cut is not mended within the run.
    const CliRun first = run_cli(dir, save_args(dir) + "--tries 1 " + page);
    EXPECT_NE(first.status, 0) << first.output;
    const fs::path saved = host_folder(dir, server) / "big.png";
    ASSERT_FALSE(fs::exists(saved)) << "a cut file never takes its name";
    ASSERT_TRUE(fs::exists(partial_of(saved))) << first.output;
    const auto kept = fs::file_size(partial_of(saved));
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, 120000u);

    file.cut_at = 0;
    if (c.changed) file.put(body_of('b', 310000), "\"v2\"");
    const CliRun second = run_cli(dir, save_args(dir) + "-N --tries 1 " + page);
    EXPECT_EQ(second.status, 0) << second.output;
    const test::SeenRequest asked = server.last_request("/big.png");
    EXPECT_EQ(asked.header("Range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(asked.header("If-Range"), "\"v1\"");
    EXPECT_TRUE(read_file(saved) == file.body()) << "the file is whole and the server's";
    EXPECT_EQ(second.output.find("接着上次的下载") != std::string::npos, !c.changed) << second.output;
    EXPECT_FALSE(fs::exists(partial_of(saved)));
    EXPECT_FALSE(fs::exists(host_folder(dir, server) / kPartialRecordFile));
  }
}

// pagehaul-cli on its own, to be killed as a user's kill -9 or a power cut would.
class Spawned {
 public:
  explicit Spawned(std::vector<std::string> args) {
    args.insert(args.begin(), PAGEHAUL_CLI_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Spawned() { kill(); }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A file whose answer sends its first part and then holds until the test lets
// it break off; no ETag, no Last-Modified (nothing to check a part by).
struct HeldFile {
  std::string body = body_of('h', 400000);
  std::atomic<bool> let_go{false};

  void serve(TestServer& server, const std::string& path) {
    server.serve_handler(path, [this](const httplib::Request& req, httplib::Response& res) {
      answer_ranges_here(req);
      const std::string range = req.get_header_value("Range");
      if (range.rfind("bytes=", 0) == 0) {
        const std::size_t from = std::stoul(range.substr(6));
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                                            std::to_string(body.size()));
        res.set_content(body.substr(from), "application/octet-stream");
        return;
      }
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset < 250000) return sink.write(body.data() + offset, 250000 - offset);
                                 // Held until the test has killed the program (20 s at most).
                                 for (int i = 0; i < 2000 && !let_go; ++i)
                                   std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                 return false;
                               });
    });
  }
};

TEST(PartialDownload, AKilledRunsPartIsContinuedWithContinueAndRemovedWhenTheNextRunDoesNotTakeItUp) {
  for (const bool take_it_up : {true, false}) {
    SCOPED_TRACE(take_it_up ? "continued with -c" : "another page of the folder");
    TestServer server;
    HeldFile file;
    file.serve(server, "/dl/file.bin");
    server.serve("/other.html", "<html><body><p>other</p></body></html>");
    TempDir dir;
    const fs::path saved = host_folder(dir, server) / "dl" / "file.bin";
    {
      Spawned cli({"--data-dir", (dir / "data").string(), "--layout", "site", "-P", (dir / "save").string(), "-c",
                   server.url("/dl/file.bin")});
      ASSERT_TRUE(wait_until([&] { return fs::exists(partial_of(saved)) && fs::file_size(partial_of(saved)) > 0; }));
      cli.kill();
    }
    file.let_go = true;
    const auto kept = fs::file_size(partial_of(saved));
    ASSERT_TRUE(fs::exists(host_folder(dir, server) / kPartialRecordFile)) << "on record before the first byte";

    if (take_it_up) {
      const CliRun again = run_cli(dir, save_args(dir) + "-c " + server.url("/dl/file.bin"));
      EXPECT_EQ(again.status, 0) << again.output;
      EXPECT_EQ(server.last_request("/dl/file.bin").header("Range"), "bytes=" + std::to_string(kept) + "-");
      EXPECT_TRUE(read_file(saved) == file.body);
    } else {
      const CliRun other = run_cli(dir, save_args(dir) + "--yes " + server.url("/other.html"));
      EXPECT_EQ(other.status, 0) << other.output;
      EXPECT_FALSE(fs::exists(saved));
      EXPECT_EQ(server.request_count("/dl/file.bin"), 1);
    }
    EXPECT_FALSE(fs::exists(partial_of(saved)));
    EXPECT_FALSE(fs::exists(host_folder(dir, server) / kPartialRecordFile));
  }
}

}  // namespace
}  // namespace pagehaul
