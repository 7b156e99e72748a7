// Faults from outside the program: writes that fail part-way (a file-size limit,
// as a full disk shows it), read-only folders, and the process killed outright in
// the middle of a crawl and of a timed list. The command-line program runs as a
// child process, so that limits and kills hit a real process; a timed list is
// run by this test binary itself in a child (the command line has no timed
// lists). Every case ends with the data files readable.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "control/download_queue.h"
#include "control/session_controller.h"
#include "engine/address_naming.h"
#include "engine/auto_reset_event.h"
#include "settings/history.h"
#include "settings/settings_form.h"
#include "settings/settings_store.h"
#include "support/headless_window_port.h"
#include "support/session_harness.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "window_port.h"

extern char** environ;

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::TestServer;

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell line; the exit status, or 128 + the signal that ended it.
int run_shell(const std::string& line) {
  pid_t pid = 0;
  std::vector<std::string> args = {"/bin/bash", "-c", line};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid, "/bin/bash", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

pid_t spawn_shell(const std::string& line) {
  pid_t pid = 0;
  std::vector<std::string> args = {"/bin/bash", "-c", line};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return posix_spawn(&pid, "/bin/bash", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Without the capabilities that let root write anywhere, so that a read-only
// folder is read-only for the child also when the tests run as root.
std::string without_override() {
  if (::geteuid() != 0) return {};
  return "setpriv --bounding-set -dac_override,-dac_read_search,-fowner "
         "--inh-caps -dac_override,-dac_read_search,-fowner ";
}

// A data folder and a save root below a temporary root, with the settings stored.
class CliSandbox {
 public:
  CliSandbox() {
    fs::create_directories(save_root());
    ctx_ = std::make_unique<Context>(test::sandbox_paths(dir_.path()));
    SettingsForm form;
    form.save_root = save_root().string();
    SettingsRecord record = default_settings_record();
    store_form(form, record);
    save_settings(*ctx_, record);
  }

  const fs::path& root() const { return dir_.path(); }
  fs::path save_root() const { return dir_.path() / "save"; }
  fs::path data() const { return dir_.path() / "data"; }
  const ProgramPaths& paths() const { return ctx_->paths; }
  fs::path out_file() const { return dir_.path() / "out.txt"; }
  std::string output() const { return read_file(out_file()); }

  // The shell line that runs the program on this sandbox (stdin empty). A
  // prefix (limits) applies to the program only: its output goes through a pipe.
  std::string cli_line(const std::string& args, const std::string& prefix = {}) const {
    const std::string program = "exec " + without_override() + quoted(PAGEHAUL_CLI_PATH) + " --data-dir " +
                                quoted(data().string()) + " " + args + " </dev/null";
    if (!prefix.empty())
      return "set -o pipefail; (" + prefix + program + ") 2>&1 | cat >" + quoted(out_file().string());
    return program + " >" + quoted(out_file().string()) + " 2>&1";
  }
  int run(const std::string& args, const std::string& prefix = {}) const { return run_shell(cli_line(args, prefix)); }

  // Every data file there is can be read back: setting.kbv and config.ini hold
  // whole records, the history reads to its end, the queue is well formed.
  void expect_data_files_readable() const {
    for (const auto& [file, size] : {std::pair{paths().settings_file, kSettingsRecordSize},
                                     std::pair{paths().window_state_file, kWindowStateSize}})
      if (fs::exists(file)) {
        EXPECT_EQ(fs::file_size(file), size) << file;
      }
    const std::string history = read_file(paths().history_file);
    EXPECT_TRUE(history.empty() || history.back() == '\003') << "history cut inside an entry";
    const std::string queue = read_file(paths().queue_file);
    std::size_t from = 0;
    for (std::size_t i = 0; i < queue.size(); ++i) {
      if (queue[i] != '\003') continue;
      std::string entry = queue.substr(from, i - from);
      const std::size_t marker = entry.rfind('\007');
      if (marker != std::string::npos) entry.erase(0, marker + 1);
      EXPECT_TRUE(is_storable_address(entry)) << "queue entry " << entry;
      from = i + 1;
    }
  }

  std::string summary() const {
    const std::string out = output();
    for (const char* head : {"全部下载完成", "下载结束", "全部更新完成", "更新结束"}) {
      const std::size_t at = out.rfind(head);
      if (at != std::string::npos) return out.substr(at, out.find('\n', at) - at);
    }
    return {};
  }

 private:
  TempDir dir_;
  std::unique_ptr<Context> ctx_;
};

// --- Writes that fail -------------------------------------------------------------------

// A shell prefix: writes past limit_blocks * 512 bytes fail with EFBIG instead of
// ending the process (SIGXFSZ ignored, as a full disk shows it to the program).
std::string file_size_limit(int limit_blocks) {
  return "trap '' XFSZ; ulimit -f " + std::to_string(limit_blocks) + "; ";
}

// Every file below the folder, dot files (parts being written) included.
std::vector<std::string> all_files(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (!it->is_directory()) files.push_back(fs::relative(it->path(), folder).string());
  return files;
}

TEST(Fault, AWriteThatFailsPartWayLeavesNoPartAndSaysWhy) {
  TestServer server;
  constexpr uint64_t kVideo = 2ull << 20;
  server.serve("/w/index.html", "<a href=\"big.flv\">clip</a><img src=\"a.gif\"><p>page text</p>");
  server.serve_pattern("/w/big.flv", kVideo, "video/x-flv");
  server.serve("/w/a.gif", "GIF89a" + std::string(300, 'g'), "image/gif");
  CliSandbox box;
  const std::string settings = read_file(box.paths().settings_file);

  // 1 MiB per file (bash counts the limit in kilobytes).
  const int status = box.run("--yes " + quoted(server.url("/w/index.html")), file_size_limit(1024));
  EXPECT_EQ(status, 3) << "some files failed\n" << box.output();
  EXPECT_FALSE(box.summary().empty()) << box.output();

  const fs::path site = box.save_root() / "穗禾网站保存" / test::site_of(server.base_url());
  // Neither the cut video under its name nor the part it was written as.
  EXPECT_FALSE(fs::exists(site / "movie" / "1_big.flv"));
  EXPECT_TRUE(fs::is_empty(site / "movie")) << testing::PrintToString(all_files(site));
  EXPECT_EQ(read_file(site / "picture" / "1_a.gif").size(), 306u) << "small files are not affected";
  // Page, text and picture saved; the video counted failed, and why said once.
  EXPECT_NE(box.summary().find("共下载了1个网页，保存了3个文件，有1个文件未能下载"), std::string::npos) << box.output();
  EXPECT_NE(box.output().find("文件超过了允许的大小"), std::string::npos) << box.output();
  EXPECT_NE(box.output().find("pagehaul-cli: 1 file could not be saved"), std::string::npos) << box.output();
  EXPECT_EQ(read_file(box.paths().settings_file), settings);
  box.expect_data_files_readable();
}

// A disk that is full from the start: nothing is left behind, not even empty
// files under the names the pages would have had.
TEST(Fault, AFullDiskLeavesNoEmptyFiles) {
  TestServer server;
  server.serve("/f/index.html", "<img src=\"a.gif\"><p>text</p>");
  server.serve("/f/a.gif", "GIF89a" + std::string(300, 'g'), "image/gif");
  CliSandbox box;
  const int status = box.run("--yes " + quoted(server.url("/f/index.html")), file_size_limit(0));
  EXPECT_EQ(status, 4) << "the start page was not saved\n" << box.output();
  const fs::path site = box.save_root() / "穗禾网站保存" / test::site_of(server.base_url());
  for (const std::string& file : all_files(site)) {
    const bool record = file == "下载记录.txt" || file == "保存记录.txt";
    EXPECT_TRUE(record) << "left behind: " << file;
  }
  // The page fails first; without it no text or picture is started.
  EXPECT_NE(box.summary().find("有1个文件未能下载"), std::string::npos) << box.output();
}

TEST(Fault, NoWriteAtAllNeverCutsTheDataFiles) {
  TestServer server;
  server.serve("/z/index.html", "<img src=\"a.gif\"><p>text</p>");
  server.serve("/z/a.gif", "GIF89a" + std::string(300, 'g'), "image/gif");
  CliSandbox box;
  // A normal run first, so every data file exists.
  ASSERT_EQ(box.run("--yes " + quoted(server.url("/z/index.html"))), 0) << box.output();
  const std::string settings = read_file(box.paths().settings_file);
  const std::string window = read_file(box.paths().window_state_file);
  const std::string history = read_file(box.paths().history_file);
  ASSERT_EQ(window.size(), kWindowStateSize);

  // Nothing can be written now: a changed setting is lost, the old one stays whole.
  box.run("--set threads=3", file_size_limit(0));
  EXPECT_EQ(read_file(box.paths().settings_file), settings);

  const std::string other = server.url("/z/other.html");
  server.serve("/z/other.html", "<p>other</p>");
  EXPECT_EQ(box.run("--yes " + quoted(other), file_size_limit(0)), 4) << "the page could not be saved\n"
                                                                      << box.output();
  EXPECT_FALSE(box.summary().empty()) << box.output();
  // Nothing reached the disk, so nothing is counted or reported as saved.
  EXPECT_NE(box.summary().find("共下载了0个网页，保存了0个文件"), std::string::npos) << box.output();
  EXPECT_EQ(box.output().find("保存到"), std::string::npos) << box.output();
  EXPECT_EQ(read_file(box.paths().settings_file), settings);
  EXPECT_EQ(read_file(box.paths().window_state_file), window);
  EXPECT_EQ(read_file(box.paths().history_file), history);
  box.expect_data_files_readable();
}

TEST(Fault, AReadOnlySaveRootIsRefusedAtTheStart) {
  TestServer server;
  server.serve("/ro/index.html", "<img src=\"a.gif\"><p>text</p>");
  server.serve("/ro/a.gif", "GIF89a" + std::string(300, 'g'), "image/gif");
  CliSandbox box;
  fs::permissions(box.save_root(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(box.run("--yes " + quoted(server.url("/ro/index.html"))), 1) << box.output();
  fs::permissions(box.save_root(), fs::perms::owner_all);
  // Said at once, instead of a download that "saved 0 pages".
  EXPECT_NE(box.output().find("pagehaul-cli: cannot write into the save root " + box.save_root().string()),
            std::string::npos)
      << box.output();
  EXPECT_EQ(server.request_count("/ro/index.html"), 0);
  EXPECT_TRUE(fs::is_empty(box.save_root()));
  box.expect_data_files_readable();
}

TEST(Fault, AReadOnlyDataFolderLeavesItsFilesAsTheyWere) {
  TestServer server;
  server.serve("/rd/index.html", "<a href=\"next.html\">next</a><p>text</p>");
  server.serve("/rd/next.html", "<p>next</p>");
  CliSandbox box;
  ASSERT_EQ(box.run("--yes " + quoted(server.url("/rd/next.html"))), 0) << box.output();
  std::vector<std::pair<std::string, std::string>> before;
  for (const auto& entry : fs::directory_iterator(box.data())) {
    before.emplace_back(entry.path().string(), read_file(entry.path()));
    fs::permissions(entry.path(), fs::perms::owner_read);
  }
  fs::permissions(box.data(), fs::perms::owner_read | fs::perms::owner_exec);

  // Depth 1: the crawl needs the queue file it cannot write, and would end after
  // its start page in silence: refused, saying why.
  const int refused = box.run("--yes --depth 1 " + quoted(server.url("/rd/index.html")));
  const std::string refusal = box.output();
  // Depth 0 needs no queue: it runs, and says that the folder cannot be written.
  const int status = box.run("--yes " + quoted(server.url("/rd/index.html")));
  fs::permissions(box.data(), fs::perms::owner_all);
  EXPECT_EQ(refused, 1) << refusal;
  EXPECT_NE(refusal.find("pagehaul-cli: 数据文件夹" + box.data().string() + "无法写入"), std::string::npos) << refusal;
  EXPECT_EQ(status, 0) << box.output();
  EXPECT_NE(box.output().find("数据文件夹" + box.data().string() + "无法写入：只下载这一个网页。"), std::string::npos)
      << box.output();
  EXPECT_FALSE(box.summary().empty()) << box.output();
  for (const auto& [file, bytes] : before) EXPECT_EQ(read_file(file), bytes) << file;
  EXPECT_EQ(server.request_count("/rd/index.html"), 1) << "only the depth-0 run fetched it";
  EXPECT_TRUE(fs::exists(box.save_root() / "穗禾网站保存" / test::site_of(server.base_url()) / "index.html"))
      << "the save root is writable: the page is saved";
}

// --- Killed outright ------------------------------------------------------------------------

// A site of n pages, each linking to the next three, sent in two halves.
void serve_slow_site(TestServer& server, int n) {
  for (int i = 0; i < n; ++i) {
    std::string page = "<p>page " + std::to_string(i) + "</p>";
    for (int k = 1; k <= 3; ++k) page += "<a href=\"p" + std::to_string((i + k) % n) + ".html\">x</a>";
    server.serve_trickle("/k/p" + std::to_string(i) + ".html", page, page.size() / 2 + 1, 60, true, "text/html");
  }
}

int page_requests(const TestServer& server, int n) {
  int total = 0;
  for (int i = 0; i < n; ++i) total += server.request_count("/k/p" + std::to_string(i) + ".html");
  return total;
}

TEST(Fault, KilledInTheMiddleOfACrawlTheNextStartFindsItsFilesAndRuns) {
  constexpr int kPages = 40;
  TestServer server;
  serve_slow_site(server, kPages);
  CliSandbox box;
  const std::string address = server.url("/k/p0.html");
  std::mt19937 random(12345);
  // Killed at a few different moments of the crawl.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int seen = page_requests(server, kPages);
    const pid_t pid = spawn_shell(box.cli_line("--yes --depth unlimited " + quoted(address)));
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const int wait_pages = 2 + static_cast<int>(random() % 2);  // the second page came from the queue
    while (page_requests(server, kPages) < seen + wait_pages && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 100));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(fs::exists(box.paths().queue_file)) << "killed while the crawl queue was in use";
    box.expect_data_files_readable();
    const auto history = read_history(box.paths().history_file, kHistoryMax);
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front(), address);
  }
  // The next start runs to its summary.
  EXPECT_EQ(box.run("--yes " + quoted(address)), 0) << box.output();
  EXPECT_FALSE(box.summary().empty()) << box.output();
  box.expect_data_files_readable();
}

// The child side of the timed-list case: runs a timed list of the addresses in
// PAGEHAUL_FAULT_LIST (one per line) on the sandbox at PAGEHAUL_FAULT_ROOT, three
// runs a minute apart (shortened), until it is killed. Never runs on its own.
TEST(FaultChild, DISABLED_RunTimedList) {
  const char* root = std::getenv("PAGEHAUL_FAULT_ROOT");
  const char* list = std::getenv("PAGEHAUL_FAULT_LIST");
  if (!root || !list) GTEST_SKIP() << "runs only as the child of the timed-list case";
  Context ctx(test::sandbox_paths(root), test::fast_timings());
  HeadlessWindowPort port;
  SessionController controller(ctx, port);
  port.set_timer_handler([&](TimerId id) { controller.on_timer(id); });
  port.set_yes_no_answer(true);
  std::vector<std::string> addresses;
  std::string rest = list;
  for (std::size_t at; (at = rest.find('\n')) != std::string::npos; rest.erase(0, at + 1))
    addresses.push_back(rest.substr(0, at));
  if (!rest.empty()) addresses.push_back(rest);
  ASSERT_TRUE(queue_write_list(ctx, addresses));
  ctx.timed_run = TimedRunValues{1, 3, 60};
  controller.timed_confirmed();
  std::this_thread::sleep_for(std::chrono::seconds(60));  // killed long before
  controller.shutdown();
}

TEST(Fault, KilledInTheMiddleOfATimedListTheNextStartResumesIt) {
  TestServer server;
  server.serve("/t/a.html", "<p>first of the list</p>");
  server.serve_silence("/t/b.html");
  CliSandbox box;
  const std::string list = server.url("/t/a.html") + "\n" + server.url("/t/b.html");
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const pid_t pid = spawn_shell("PAGEHAUL_FAULT_ROOT=" + quoted(box.root().string()) +
                                " PAGEHAUL_FAULT_LIST=" + quoted(list) + " exec " + quoted(self) +
                                " --gtest_also_run_disabled_tests --gtest_filter=FaultChild.DISABLED_RunTimedList"
                                " >" +
                                quoted(box.out_file().string()) + " 2>&1");
  ASSERT_GT(pid, 0);
  // Killed while the list's second page is being fetched.
  ASSERT_TRUE(server.wait_held("/t/b.html")) << box.output();
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << box.output();
  server.release();
  box.expect_data_files_readable();
  EXPECT_EQ(server.request_count("/t/a.html"), 1);

  // The next start of the main window finds the pending list and resumes it.
  Context ctx(test::sandbox_paths(box.root()), test::fast_timings());
  HeadlessWindowPort port;
  SessionController controller(ctx, port);
  AutoResetEvent ended;
  test::EndSignal end_signal(ended);
  controller.add_observer(end_signal);
  port.set_timer_handler([&](TimerId id) { controller.on_timer(id); });
  load_window_state(ctx, port);
  EXPECT_GE(ctx.timed_run.repeat_count, 1) << "runs still to come";
  EXPECT_GT(port.timer_period(TimerId::kList), 0) << "the list run resumes";
  ASSERT_TRUE(ended.wait_for(std::chrono::seconds(30)));
  EXPECT_GE(server.request_count("/t/a.html"), 2) << "the list is worked off again";
  controller.shutdown();
  box.expect_data_files_readable();
}

// --- The window closed mid-session ---------------------------------------------------------

// What closing the main window does to the engine (the desktop window calls the
// same shutdown): with all seven workers blocked on silent servers and no
// time-out near, it returns without waiting for the network and leaves no
// engine thread behind.
TEST(Fault, ShutdownWhileSevenWorkersAreBlockedLeavesNoThread) {
  TestServer server;
  std::string page;
  for (int i = 0; i < 7; ++i) {
    const std::string name = "/b/s" + std::to_string(i) + ".jpg";
    page += "<img src=\"" + name + "\">";
    server.serve_stall(name, "\xff\xd8partial", "", "image/jpeg");
  }
  server.serve("/b/index.html", page);
  Timings timings = test::fast_timings();
  timings.network_timeout_seconds = 600;
  test::SessionHarness h(timings);
  // Seven transfers to the one host at once: more than the default allows.
  test::write_file(fs::path(h.ctx().paths.data_folder) / "network.ini", "connections-per-host=7\n");
  ASSERT_TRUE(h.start(server.url("/b/index.html")));
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(server.wait_held("/b/s" + std::to_string(i) + ".jpg"));

  // A shutdown that waited for the network would hang here until the test's time-out.
  h.controller().shutdown();
  EXPECT_EQ(h.ctx().threads.live_count(), 0u) << "an engine thread outlived the shutdown";
  server.release();
}

}  // namespace
}  // namespace pagehaul
