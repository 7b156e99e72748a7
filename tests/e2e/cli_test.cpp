// pagehaul-cli as a user runs it: options, a real download, exit statuses.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::TestServer;

// Result of one run. The status stays -1 unless the command exits normally, so an abnormal end
// cannot match an expected 0, 1 or 2.
struct CliRun {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Runs the program with stdin from /dev/null (never a terminal).
CliRun run_cli(const TempDir& dir, const std::string& args) {
  const fs::path out = dir / "cli-output.txt";
  // Runs given the same dir share one data folder, which is how a later run sees what an earlier
  // one stored. The args reach the shell unquoted, so a caller must quote any value with blanks
  // itself. 2>&1 has to come after the stdout redirection, or stderr would not land in the file.
  const std::string command = std::string(PAGEHAUL_CLI_PATH) + " --data-dir '" + (dir / "data").string() + "' " + args +
                              " </dev/null >'" + out.string() + "' 2>&1";
  const int raw = std::system(command.c_str());
  CliRun run;
  // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
  // and WEXITSTATUS turns it back into 2.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.output = read_file(out);
  return run;
}

std::string last_line(const std::string& text) {
  // Trailing newlines go first, otherwise text ending in one would give an empty last line.
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  // "a\nb\n" is trimmed to "a\nb", rfind gives 1, and substr(2) is "b". Without any newline rfind
  // gives npos, and npos + 1 wraps to 0, so the whole text is returned.
  return trimmed.substr(trimmed.rfind('\n') + 1);
}

TEST(Cli, UsageErrorsAndInformation) {
  TempDir dir;
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  // Each text is a substring to look for, not the whole output. The quoted blanks in the last row
  // reach the program as a single argument, and that ends with 1 where the option errors end with
  // 2.
  const Case cases[] = {
      {"--help", 0, "Usage: pagehaul-cli"},
      {"--version", 0, "pagehaul-cli 3.4"},
      {"", 2, "no address given"},
      {"--depth 11 http://a.test/", 2, "--depth takes 0..9 or 'unlimited'"},
      {"--kinds pages,sound http://a.test/", 2, "unknown kind 'sound'"},
      {"--bogus", 2, "unknown option '--bogus'"},
      {"--set threads=9", 2, "threads is a number from 1 to 7"},
      // The dialog's "最大值应小于最小值！" states the check backwards; these say it as it is.
      {"--set picture-min=50 --set picture-max=40", 2, "picture-max (40) must not be smaller than picture-min (50)"},
      {"--set video-max=5 --set video-min=6", 2, "video-max (5) must not be smaller than video-min (6)"},
      {"-q -v http://a.test/", 2, "-q and -v exclude each other"},
      {"-P", 2, "-P needs a value"},
      {"--resume http://a.test/", 2, "an address cannot be combined with --batch, --resume"},
      {"--set nothing=1", 2, "unknown setting 'nothing'"},
      {"'   '", 1, "不支持的网址！"},
  };
  for (const auto& c : cases) {
    const CliRun run = run_cli(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.args << "\n" << run.output;
  }
}

TEST(Cli, SetThenShowSettings) {
  TempDir dir;
  // Setting and showing are separate processes, so the values must survive in the data folder.
  // picture-min is left out on purpose: it must show as 不限 beside a picture-max of 500.
  const CliRun set = run_cli(dir, "--set save-mode=kind --set threads=3 --set picture-max=500 --set text-name=正文");
  ASSERT_EQ(set.status, 0) << set.output;
  const CliRun show = run_cli(dir, "--settings");
  EXPECT_EQ(show.status, 0);
  EXPECT_NE(show.output.find("save-mode     kind"), std::string::npos) << show.output;
  EXPECT_NE(show.output.find("threads       3"), std::string::npos);
  EXPECT_NE(show.output.find("picture-max   500 kb"), std::string::npos);
  EXPECT_NE(show.output.find("picture-min   不限"), std::string::npos);
  EXPECT_NE(show.output.find("text-name     正文"), std::string::npos);
}

TEST(Cli, DownloadsASiteAndEndsWithTheSummary) {
  TestServer server;
  server.serve("/index.html", "<a href=\"next.html\">next</a><img src=\"a.gif\">");
  server.serve("/next.html", "<p>next</p>");
  server.serve("/a.gif", "GIF89a-picture", "image/gif");
  TempDir dir;
  // The save root is stored by this run, so the downloads below need no -P.
  ASSERT_EQ(run_cli(dir, "--set save-root='" + (dir / "save").string() + "'").status, 0);
  fs::create_directories(dir / "save");

  const CliRun run = run_cli(dir, "--depth 1 " + server.url("/index.html"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("下载 | 开始：" + server.url("/index.html")), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("保存 | 保存到："), std::string::npos);
  // rfind with position 0 matches only at the start of the line. The 2 counts index.html and
  // next.html; the picture is not a page.
  EXPECT_EQ(last_line(run.output).rfind("下载 | 全部下载完成！共下载了2个网页", 0), 0u) << run.output;
  EXPECT_EQ(server.request_count("/next.html"), 1);

  // The same address again: without --yes and without a terminal the answer is No.
  const CliRun again = run_cli(dir, server.url("/index.html"));
  EXPECT_EQ(again.status, 1) << again.output;
  EXPECT_NE(again.output.find("已经下载过这个地址"), std::string::npos);
  // Counts add up over the server's life: still 1 means the refused run never requested the page,
  // and the --yes run then makes it 2.
  EXPECT_EQ(server.request_count("/index.html"), 1);
  EXPECT_EQ(run_cli(dir, "--yes " + server.url("/index.html")).status, 0);
  EXPECT_EQ(server.request_count("/index.html"), 2);
}

TEST(Cli, BatchFileOfAddresses) {
  TestServer server;
  server.serve("/one.html", "<a href=\"/two.html\">two</a>");
  server.serve("/two.html", "<p>two</p>");
  TempDir dir;
  fs::create_directories(dir / "save");
  ASSERT_EQ(run_cli(dir, "--set save-root='" + (dir / "save").string() + "'").status, 0);
  // One CRLF ending, one LF ending and a blank line: the expected total of 2 holds only if the
  // blank line is not taken as an address.
  test::write_file(dir / "list.txt", server.url("/one.html") + "\r\n" + server.url("/two.html") + "\n\n");
  const CliRun run = run_cli(dir, "--batch '" + (dir / "list.txt").string() + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(server.request_count("/one.html"), 1);
  EXPECT_EQ(server.request_count("/two.html"), 1) << "links are not followed in a list run";
  EXPECT_NE(run.output.find("共下载了2个网页"), std::string::npos) << run.output;
  EXPECT_EQ(run_cli(dir, "--batch '" + (dir / "missing.txt").string() + "'").status, 2);
}

}  // namespace
}  // namespace pagehaul
