// pagehaul-cli as a process among processes: interrupted from its terminal or
// by a signal, next to a second copy on the same data folder, on the desktop
// program's files, with exit statuses and output a script can rely on.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "control/context.h"
#include "control/download_queue.h"
#include "settings/settings_form.h"
#include "settings/settings_store.h"
#include "support/session_harness.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::TestServer;
using test::write_file;
using W = WindowStateRecord;

// A data folder and a working folder below a temporary root.
class Sandbox {
 public:
  fs::path data() const { return dir_ / "data"; }
  fs::path work() const { return dir_ / "work"; }
  fs::path root() const { return dir_.path(); }
  ProgramPaths paths() const { return make_program_paths(dir_.str(), data().string()); }
  Sandbox() {
    fs::create_directories(data());
    fs::create_directories(work());
  }
  // Stores a save root (and a default record otherwise).
  void store_save_root(const fs::path& root) const {
    Context ctx(paths());
    SettingsForm form;
    form.save_root = root.string();
    SettingsRecord record = default_settings_record();
    store_form(form, record);
    save_settings(ctx, record);
  }

 private:
  TempDir dir_;
};

struct Launch {
  std::vector<std::string> args;  // after the program and --data-dir
  bool ignore_sigint = false;
};

struct Finished {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Runs pagehaul-cli in the sandbox's working folder with stdin from /dev/null
// and stdout and stderr into files of their own.
class CliProcess {
 public:
  CliProcess(const Sandbox& box, Launch launch) : out_(box.root() / "out.txt"), err_(box.root() / "err.txt") {
    std::vector<std::string> args = {PAGEHAUL_CLI_PATH, "--data-dir", box.data().string()};
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string work = box.work().string(), out = out_.string(), err = err_.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      if (::chdir(work.c_str()) != 0) ::_exit(126);
      const int in = ::open("/dev/null", O_RDONLY);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(o, 1);
      ::dup2(e, 2);
      if (launch.ignore_sigint) ::signal(SIGINT, SIG_IGN);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  pid_t pid() const { return pid_; }
  bool running() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }
  Finished wait() {
    int raw = 0;
    Finished f;
    if (::waitpid(pid_, &raw, 0) == pid_) f.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    f.out = read_file(out_);
    f.err = read_file(err_);
    return f;
  }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
};

Finished run_cli(const Sandbox& box, std::vector<std::string> args) {
  return CliProcess(box, {std::move(args)}).wait();
}

// The program on a pseudo-terminal of its own (stdin, stdout and stderr), as
// in an interactive shell: the terminal's interrupt character reaches it as
// the terminal sends it, to its whole process group.
class PtyProcess {
 public:
  PtyProcess(const Sandbox& box, std::vector<std::string> args) {
    args.insert(args.begin(), {PAGEHAUL_CLI_PATH, "--data-dir", box.data().string()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string work = box.work().string();
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (::chdir(work.c_str()) != 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    reader_ = std::thread([this] {
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return;  // EIO once the child's side is closed
        std::lock_guard lock(mutex_);
        screen_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  ~PtyProcess() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
  }
  // Types the terminal's interrupt character (Ctrl-C).
  void interrupt() {
    termios t{};
    ::tcgetattr(master_, &t);
    const char c = static_cast<char>(t.c_cc[VINTR]);
    ASSERT_EQ(::write(master_, &c, 1), 1);
  }
  bool wait_for_text(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Types text on the terminal.
  void type(const std::string& text) {
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  int wait() {
    int raw = 0;
    if (::waitpid(pid_, &raw, 0) != pid_) return -1;
    waited_ = true;
    if (reader_.joinable()) reader_.join();
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  std::string screen() const {
    std::lock_guard lock(mutex_);
    return screen_;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool waited_ = false;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string screen_;
};

// A start page held in its middle until release(), with links one level down.
constexpr int kLinks = 3;
void serve_held_page(TestServer& server) {
  std::string page;
  for (int i = 0; i < kLinks; ++i) page += "<a href=\"/h/p" + std::to_string(i) + ".html\">p</a>\n";
  const std::size_t half = page.size() / 2;
  server.serve_stall("/h/index.html", page.substr(0, half), page.substr(half), "text/html");
  for (int i = 0; i < kLinks; ++i) server.serve("/h/p" + std::to_string(i) + ".html", "<p>p</p>");
}

int linked_requests(const TestServer& server) {
  int n = 0;
  for (int i = 0; i < kLinks; ++i) n += server.request_count("/h/p" + std::to_string(i) + ".html");
  return n;
}

// --- Interrupts ----------------------------------------------------------------------------

TEST(CliProcess, CtrlCOnTheTerminalStopsSoftlyWithTheSummary) {
  TestServer server;
  serve_held_page(server);
  Sandbox box;
  box.store_save_root(box.root() / "save");
  PtyProcess cli(box, {"--yes", "--depth", "1", server.url("/h/index.html")});
  ASSERT_TRUE(server.wait_held("/h/index.html")) << cli.screen();
  // On a terminal the progress line is drawn on stderr (and cleared again).
  EXPECT_TRUE(cli.wait_for_text("队列")) << cli.screen();
  cli.interrupt();
  ASSERT_TRUE(cli.wait_for_text("停止……")) << cli.screen();
  server.release();
  EXPECT_EQ(cli.wait(), 130) << cli.screen();
  const std::string screen = cli.screen();
  EXPECT_NE(screen.find("共下载了1个网页"), std::string::npos) << screen;
  EXPECT_NE(screen.find("pagehaul-cli: interrupted"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\r\033[K"), std::string::npos) << "the progress line is cleared before other lines";
  EXPECT_EQ(linked_requests(server), 0) << "Stop ends the crawl at its start page";
  EXPECT_FALSE(fs::exists(box.paths().queue_file));
}

// A background job of a script starts with SIGINT ignored: SIGTERM still stops
// the session softly, while the links of the start page are being queued.
TEST(CliProcess, SigtermStopsAlsoWithSigintIgnored) {
  TestServer server;
  serve_held_page(server);
  Sandbox box;
  box.store_save_root(box.root() / "save");
  CliProcess cli(box, {{"--yes", "--depth", "1", server.url("/h/index.html")}, /*ignore_sigint=*/true});
  ASSERT_TRUE(server.wait_held("/h/index.html"));
  ::kill(cli.pid(), SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(cli.running()) << "an ignored SIGINT stays ignored";
  ::kill(cli.pid(), SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server.release();
  const Finished f = cli.wait();
  EXPECT_EQ(f.status, 130) << f.out << f.err;
  EXPECT_NE(f.out.find("共下载了1个网页"), std::string::npos) << f.out;
  EXPECT_EQ(linked_requests(server), 0);
  EXPECT_FALSE(fs::exists(box.paths().queue_file));
  // Not a terminal: no progress line.
  EXPECT_EQ(f.err.find("\033[K"), std::string::npos) << f.err;
}

// --- Two processes, one data folder ----------------------------------------------------------

TEST(CliProcess, ASecondCopyOnTheSameDataFolderIsRefused) {
  TestServer server;
  serve_held_page(server);
  server.serve("/h/other.html", "<p>other</p>");
  Sandbox box;
  box.store_save_root(box.root() / "save");
  CliProcess first(box, {{"--yes", "--depth", "1", server.url("/h/index.html")}});
  ASSERT_TRUE(server.wait_held("/h/index.html"));

  const Finished second = run_cli(box, {"--yes", server.url("/h/other.html")});
  EXPECT_EQ(second.status, 1) << second.err;
  EXPECT_NE(second.err.find("pagehaul-cli: the data folder " + box.data().string() + " is in use by process " +
                            std::to_string(first.pid()) + " (pagehaul-cli)"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(server.request_count("/h/other.html"), 0);

  server.release();
  const Finished f = first.wait();
  EXPECT_EQ(f.status, 0) << f.out << f.err;
  EXPECT_EQ(linked_requests(server), kLinks) << "the first crawl kept its queue";
  EXPECT_EQ(run_cli(box, {"--yes", server.url("/h/other.html")}).status, 0) << "free again once it ended";
}

// --- The desktop program's files ----------------------------------------------------------------

TEST(CliProcess, ConfigIniKeepsEverythingButTheSessionFields) {
  TestServer server;
  server.serve("/c/index.html", "<p>page</p>");
  Sandbox box;
  box.store_save_root(box.root() / "save");
  // As the desktop program leaves it: floating window hidden and placed on a
  // wide screen, main window there too, skin 3, auto-open, a timed run's count.
  W seeded = default_window_state();
  seeded.set_byte(W::kFloatingShown, 0);
  seeded.set_int32(W::kFloatingLeft, 3400);
  seeded.set_int32(W::kFloatingTop, 40);
  seeded.set_int32(W::kMainLeft, 2600);
  seeded.set_int32(W::kMainTop, 300);
  seeded.set_int32(W::kMainWidth, 1200);
  seeded.set_int32(W::kMainHeight, 900);
  seeded.set_byte(W::kSkinIndex, 3);
  seeded.set_byte(W::kStartImmediately, 1);
  seeded.set_int32(W::kRepeatCount, 5);
  seeded.set_int32(W::kRepeatInterval, 3600);
  const std::string seeded_bytes(seeded.bytes.begin(), seeded.bytes.end());
  write_file(box.paths().window_state_file, seeded_bytes);

  const Finished f = run_cli(box, {"--yes", "--kinds", "pages,text", "--depth", "2", server.url("/c/index.html")});
  ASSERT_EQ(f.status, 0) << f.out << f.err;
  const std::string after = read_file(box.paths().window_state_file);
  ASSERT_EQ(after.size(), kWindowStateSize);
  W written;
  std::copy(after.begin(), after.end(), written.bytes.begin());
  for (std::size_t i = 0; i < kWindowStateSize; ++i) {
    const bool session_field = (i >= W::kKindBoxes && i < W::kKindBoxes + 24) ||
                               (i >= W::kDepthChoice && i < W::kDepthChoice + 4) || i >= W::kLastAddress;
    if (!session_field) {
      EXPECT_EQ(after[i], seeded_bytes[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(std::string(written.text(W::kLastAddress)), server.url("/c/index.html"));
  EXPECT_EQ(written.int32(W::kDepthChoice), 2);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(written.int32(W::kKindBoxes + 4 * k), k < 2 ? 1 : 0) << k;
}

// A damaged or empty setting.kbv: one warning line, then the defaults, with the
// files in the working folder (never beside the program).
TEST(CliProcess, DamagedSettingsGiveOneWarningAndTheDefaults) {
  TestServer server;
  server.serve("/d/index.html", "<p>page</p>");
  const std::string site = test::site_of(server.base_url());
  for (const std::string& damaged : {std::string(), test::data_file("settings/setting_of_noise.kbv")}) {
    Sandbox box;
    write_file(box.paths().settings_file, damaged);
    const Finished f = run_cli(box, {"--yes", server.url("/d/index.html")});
    EXPECT_EQ(f.status, 0) << f.out << f.err;
    EXPECT_EQ(f.err,
              "pagehaul-cli: warning: " + box.paths().settings_file + " is damaged; the default settings are used\n");
    EXPECT_EQ(f.out.find("被过滤"), std::string::npos) << f.out;
    EXPECT_TRUE(fs::exists(box.work() / "穗禾网站保存" / site / "index.html")) << f.out;
  }
}

// --- Exit statuses ------------------------------------------------------------------------------

TEST(CliProcess, ExitStatusesTellWhatHappened) {
  TestServer server;
  server.serve("/e/index.html", "<p>fine</p>");
  server.serve("/e/missing.html", "<p>gone</p>", "text/html", 404);
  int closed_port = 0;
  {
    TestServer gone;
    closed_port = gone.port();
  }
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port) + "/x.html";
  Sandbox box;
  box.store_save_root(box.root() / "save");
  write_file(box.root() / "list.txt", server.url("/e/index.html") + "\n" + refused + "\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // a line stderr holds ("" = none expected)
  } cases[] = {
      {{"--yes", server.url("/e/index.html")}, 0, ""},
      {{"--yes", refused}, 4, "pagehaul-cli: " + refused + ": "},
      {{"--yes", "--batch", (box.root() / "list.txt").string()}, 4, "(1 of 2 addresses failed)"},
      {{"--yes", "-P", (box.root() / "file.txt" / "sub").string(), server.url("/e/index.html")},
       1,
       "pagehaul-cli: cannot create the save root " + (box.root() / "file.txt" / "sub").string()},
      {{"--no-such-option"}, 2, "pagehaul-cli: unknown option"},
  };
  write_file(box.root() / "file.txt", "a file, not a folder");
  for (const auto& c : cases) {
    const Finished f = run_cli(box, c.args);
    EXPECT_EQ(f.status, c.status) << c.args.back() << "\n" << f.out << f.err;
    if (c.err.empty())
      EXPECT_EQ(f.err, "") << c.args.back();
    else
      EXPECT_NE(f.err.find(c.err), std::string::npos) << c.args.back() << "\n" << f.err;
  }
}

// Files lost in other ways than an error answer count too (exit 3); the
// re-download question off a terminal is answered No and says how to say Yes;
// a reader that goes away (| head -1) does not end the download.
TEST(CliProcess, LostFilesQuestionsAndAClosedOutput) {
  TestServer server;
  server.serve("/m/index.html", "<img src=\"login.png\"><img src=\"a.gif\">");
  server.serve("/m/login.png", "<html><body>log in</body></html>", "text/html");
  server.serve("/m/a.gif", "GIF89a", "image/gif");
  server.serve("/m/other.html", "<p>other</p>" + std::string(20000, ' ') + "<p>end</p>");
  Sandbox box;
  box.store_save_root(box.root() / "save");
  const std::string page = server.url("/m/index.html");
  const Finished lost = run_cli(box, {page});
  EXPECT_EQ(lost.status, 3) << lost.out << lost.err;
  EXPECT_NE(lost.err.find("1 file could not be saved"), std::string::npos) << lost.err;

  const Finished again = run_cli(box, {page});
  EXPECT_EQ(again.status, 1) << again.out << again.err;
  EXPECT_NE(again.err.find("--update"), std::string::npos) << again.err;

  const std::string command = "set -o pipefail; cd " + box.work().string() + " && " PAGEHAUL_CLI_PATH " --data-dir " +
                              box.data().string() + " " + server.url("/m/other.html") + " | head -n 1 >/dev/null";
  const int raw = std::system(("bash -c '" + command + "'").c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << "the download went on without its reader";
  EXPECT_TRUE(fs::exists(box.root() / "save" / "穗禾网站保存" / test::site_of(server.base_url()) / "other.html"));
}

// A second run of an address off a terminal says what to pass; each of the
// options that say it updates the copy in place, asking the server only what
// changed, and the summary counts as an update does.
TEST(CliProcess, AnAddressDownloadedBeforeIsUpdatedWithTheOptionThatSaysSo) {
  TestServer server;
  std::atomic<int> bodies{0};
  server.serve_handler("/u/index.html", [&bodies](const httplib::Request& req, httplib::Response& res) {
    res.set_header("ETag", "\"one\"");
    if (req.get_header_value("If-None-Match") == "\"one\"") {
      res.status = 304;
      return;
    }
    ++bodies;
    res.set_content("<p>the only version</p>", "text/html");
  });
  Sandbox box;
  box.store_save_root(box.root() / "save");
  const std::string page = server.url("/u/index.html");
  ASSERT_EQ(run_cli(box, {page}).status, 0);
  ASSERT_EQ(bodies.load(), 1);

  const Finished asked = run_cli(box, {page});
  EXPECT_EQ(asked.status, 1) << asked.out << asked.err;
  EXPECT_NE(asked.err.find("pass --update"), std::string::npos) << asked.err;
  for (const char* option : {"--update", "-N", "--yes"}) {
    const Finished updated = run_cli(box, {option, page});
    EXPECT_EQ(updated.status, 0) << option << "\n" << updated.out << updated.err;
    EXPECT_NE(
        updated.out.find("全部更新完成！共检查了1个网页，更新了0个文件，2个文件未变，新增了0个文件，0个文件未能下载。"),
        std::string::npos)
        << option << "\n"
        << updated.out;
  }
  // A list asks nothing and updates the same way.
  write_file(box.root() / "update-list.txt", page + "\n");
  const Finished listed = run_cli(box, {"--batch", (box.root() / "update-list.txt").string()});
  EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
  EXPECT_NE(listed.out.find("全部更新完成！"), std::string::npos) << listed.out;
  EXPECT_EQ(bodies.load(), 1) << "every later run was answered 304";
  const fs::path site = box.root() / "save" / "穗禾网站保存" / test::site_of(server.base_url());
  EXPECT_TRUE(fs::exists(site / "index.html"));
  EXPECT_FALSE(fs::exists(site / "index_1.html"));
}

// A start page the server answers with 404 is a start page not fetched; the
// engine's reason (its status) is on stderr.
TEST(CliProcess, A404StartPageIsAStartPageNotFetched) {
  TestServer server;
  server.serve("/e/missing.html", "<p>gone</p>", "text/html", 404);
  Sandbox box;
  box.store_save_root(box.root() / "save");
  const std::string address = server.url("/e/missing.html");
  const Finished f = run_cli(box, {"--yes", "-v", address});
  EXPECT_EQ(f.status, 4) << f.out << f.err;
  EXPECT_NE(f.err.find("pagehaul-cli: " + address + ": "), std::string::npos) << f.err;
  EXPECT_NE(f.err.find("HTTP 404"), std::string::npos) << f.err;
}

// --- Where files go, and what is printed ---------------------------------------------------------

TEST(CliProcess, DirectoryPrefixQuietAndVerbose) {
  TestServer server;
  server.serve("/p/index.html", "<img src=\"a.gif\"><p>text</p>");
  server.serve("/p/a.gif", "GIF89a", "image/gif");
  const std::string site = test::site_of(server.base_url());
  Sandbox box;
  box.store_save_root(box.root() / "stored");
  const std::string settings = read_file(box.paths().settings_file);

  // A relative -P is taken from the working folder and made; the stored save
  // root is neither used nor changed.
  const Finished p = run_cli(box, {"--yes", "-P", "out/here", server.url("/p/index.html")});
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_TRUE(fs::exists(box.work() / "out" / "here" / "穗禾网站保存" / site / "picture" / "1_a.gif"));
  EXPECT_FALSE(fs::exists(box.root() / "stored" / "穗禾网站保存"));
  EXPECT_EQ(read_file(box.paths().settings_file), settings);
  EXPECT_NE(p.out.find("下载 | 开始："), std::string::npos);

  // -q: nothing at all when every file was saved.
  const Finished q =
      run_cli(box, {"--yes", "-q", "--directory-prefix=" + (box.root() / "q").string(), server.url("/p/index.html")});
  EXPECT_EQ(q.status, 0) << q.err;
  EXPECT_EQ(q.out, "");
  EXPECT_EQ(q.err, "");

  // -v: each failed file with its reason on stderr (here: a planted link).
  const fs::path target = box.root() / "v";
  fs::create_directories(target / "穗禾网站保存" / site);
  fs::create_directory_symlink(box.root(), target / "穗禾网站保存" / site / "picture");
  const Finished v = run_cli(box, {"--yes", "-v", "-P", target.string(), server.url("/p/index.html")});
  EXPECT_EQ(v.status, 3) << v.out << v.err;
  const std::string picture = (target / "穗禾网站保存" / site / "picture" / "1_a.gif").string();
  EXPECT_NE(v.err.find("pagehaul-cli: " + picture + ": 保存文件夹中的符号链接不被跟随\n"), std::string::npos) << v.err;
  EXPECT_NE(v.err.find("pagehaul-cli: 1 file could not be saved\n"), std::string::npos) << v.err;
  EXPECT_FALSE(fs::exists(box.root() / "1_a.gif"));

  // A relative save root is stored absolute.
  ASSERT_EQ(run_cli(box, {"--set", "save-root=rel/root"}).status, 0);
  EXPECT_NE(run_cli(box, {"--settings"}).out.find("save-root     " + (box.work() / "rel" / "root").string() + "\n"),
            std::string::npos);
}

// A list left by a killed batch run: said at the start, and run by --resume.
TEST(CliProcess, APendingListIsSaidAndResumed) {
  TestServer server;
  server.serve("/r/one.html", "<p>one</p>");
  server.serve("/r/two.html", "<p>two</p>");
  server.serve("/r/new.html", "<p>new</p>");
  Sandbox box;
  box.store_save_root(box.root() / "save");
  {
    Context ctx(box.paths());
    ASSERT_TRUE(queue_write_list(ctx, {server.url("/r/one.html"), server.url("/r/two.html")}));
    W record = default_window_state();
    record.set_int32(W::kRepeatCount, -1);
    write_file(box.paths().window_state_file, std::string(record.bytes.begin(), record.bytes.end()));
  }
  const Finished refused = run_cli(box, {"--yes", server.url("/r/new.html")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("(2 addresses): --resume works it off"), std::string::npos) << refused.err;
  EXPECT_EQ(server.request_count("/r/new.html"), 0);
  EXPECT_TRUE(fs::exists(box.paths().queue_file)) << "the list is kept";

  const Finished resumed = run_cli(box, {"--yes", "--resume"});
  EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  EXPECT_EQ(server.request_count("/r/one.html"), 1);
  EXPECT_EQ(server.request_count("/r/two.html"), 1);
  EXPECT_FALSE(fs::exists(box.paths().queue_file));

  const Finished again = run_cli(box, {"--resume"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("no list is pending"), std::string::npos) << again.err;
  EXPECT_EQ(run_cli(box, {"--yes", server.url("/r/new.html")}).status, 0);
}

// The man page documents every option --help names, and the exit statuses.
TEST(CliProcess, AskPasswordReadsItWithoutEcho) {
  TestServer server;
  server.serve_handler("/login.html", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") != "Basic dTpzM2NyM3QtcHc=") {  // u:s3cr3t-pw
      res.status = 401;
      res.set_content("login first", "text/plain");
      return;
    }
    res.set_content("<p>inside</p>", "text/html");
  });
  Sandbox box;
  PtyProcess cli(box,
                 {"--user", "u", "--ask-password", "-P", (box.root() / "save").string(), server.url("/login.html")});
  ASSERT_TRUE(cli.wait_for_text("Password for u: ")) << cli.screen();
  cli.type("s3cr3t-pw\n");
  EXPECT_EQ(cli.wait(), 0) << cli.screen();
  EXPECT_EQ(cli.screen().find("s3cr3t-pw"), std::string::npos) << "typed without echo";
}

TEST(CliProcess, ManPageAndHelpAgree) {
  Sandbox box;
  const Finished help = run_cli(box, {"--help"});
  ASSERT_EQ(help.status, 0);
  const std::string man = read_file(fs::path(PAGEHAUL_SOURCE_DIR) / "src" / "cli" / "pagehaul-cli.1");
  ASSERT_FALSE(man.empty());
  std::string plain;  // the roff text with its escaped hyphens as plain ones
  for (std::size_t i = 0; i < man.size(); ++i) {
    if (man[i] == '\\' && i + 1 < man.size() && man[i + 1] == '-') continue;
    plain += man[i];
  }
  std::vector<std::string> options;
  for (std::size_t at = help.out.find(" -"); at != std::string::npos; at = help.out.find(" -", at + 1)) {
    std::size_t end = at + 1;
    while (end < help.out.size() && (std::isalnum(static_cast<unsigned char>(help.out[end])) || help.out[end] == '-'))
      ++end;
    const std::string option = help.out.substr(at + 1, end - at - 1);
    if (option.size() > 1 && option != "--") options.push_back(option);
  }
  EXPECT_GE(options.size(), 14u);
  for (const std::string& option : options) EXPECT_NE(plain.find(option), std::string::npos) << option;
  for (const char* status : {"0", "1", "2", "3", "4", "130"})
    EXPECT_NE(plain.find("\n.B " + std::string(status) + "\n"), std::string::npos) << "exit status " << status;
}

}  // namespace
}  // namespace pagehaul
