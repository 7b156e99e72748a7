// Bad input is refused with a clear message and its exit status, never cut or
// bent into another address, and never ends the program with an abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

// Ends in a space so that a case's own arguments can follow directly, and sends downloads into the
// temporary folder instead of a stored or default save root.
std::string save_args(const TempDir& dir) { return "-P " + shell_quoted((dir / "save").string()) + " "; }

// No C++ exception text, no abort: one line of ours.
void expect_plain_refusal(const CliRun& run, const std::string& says, const std::string& name) {
  EXPECT_NE(run.errors.find(says), std::string::npos) << name << ": " << run.errors;
  // The C++ runtime prints "terminate called" and "what()" when an exception leaves the program
  // uncaught, so finding either means the run ended in an abort.
  EXPECT_EQ(run.errors.find("terminate called"), std::string::npos) << name;
  EXPECT_EQ(run.errors.find("what()"), std::string::npos) << name;
}

// Status 1 stands for an address that is refused, 2 for options that are wrong or do not go
// together.
TEST(BadInput, AddressesThatAreRefused) {
  TempDir dir;
  // 19 bytes up to the last slash and 10000 letters give the 10019 that the message must name,
  // against a limit of 1999.
  const std::string long_address = "http://127.0.0.1:9/" + std::string(10000, 'a');
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {long_address, 1, "网址太长：10019字节，最多1999字节。"},
      {"mailto:a@b.c", 1, "不支持“mailto:”"},
      {"ftp://127.0.0.1/file", 1, "不支持“ftp:”"},
      {"'javascript:alert(1)'", 1, "only http:// and https:// addresses"},
      {"--depth 1 --batch list.txt", 2, "--depth cannot be combined with --batch"},
      {"--limit-rate fast http://127.0.0.1:9/", 2, "--limit-rate takes bytes per second"},
      {"--tries -1 http://127.0.0.1:9/", 2, "--tries takes"},
      {"--password a --ask-password http://127.0.0.1:9/", 2, "exclude each other"},
  };
  for (const Case& c : cases) {
    const CliRun run = run_cli(dir, save_args(dir) + c.args);
    // Shortened because the first case alone has more than 10000 bytes.
    EXPECT_EQ(run.status, c.status) << c.args.substr(0, 80) << run.output.substr(0, 400);
    expect_plain_refusal(run, c.says, c.args.substr(0, 40));
  }
}

TEST(BadInput, SpacesAreEncodedAndUtf8HostsBecomePunycode) {
  TestServer server;
  server.serve("/a b.html", "<p>spaced</p>");
  server.serve("/idn.html", "<p>idn</p>");
  TempDir dir;
  const CliRun spaced = run_cli(dir, save_args(dir) + shell_quoted(server.url("/a b.html")));
  EXPECT_EQ(spaced.status, 0) << spaced.output;
  // The request is counted under the path with its space, which shows that the space arrived; the
  // zero for /ab.html shows that it was not simply dropped.
  EXPECT_EQ(server.request_count("/a b.html"), 1);
  EXPECT_EQ(server.request_count("/ab.html"), 0);

  // *.localhost is the loopback to libcurl; the folder is named as a person reads the host.
  const std::string idn = "http://bücher.localhost:" + std::to_string(server.port()) + "/idn.html";
  const CliRun run = run_cli(dir, save_args(dir) + shell_quoted(idn));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(server.last_request("/idn.html").header("Host"),
            "xn--bcher-kva.localhost:" + std::to_string(server.port()));
  bool utf8_folder = false;
  // Looks at every depth below save, since the host folder need not lie right under it, and by
  // prefix, since its name may go on after the host. The disk keeps the readable name while the
  // Host header carries the Punycode one.
  for (const auto& entry : fs::recursive_directory_iterator(dir / "save"))
    if (entry.path().filename().string().rfind("bücher.localhost", 0) == 0) utf8_folder = true;
  EXPECT_TRUE(utf8_folder);
}

TEST(BadInput, BatchFileSkipsWhatIsNoAddress) {
  TestServer server;
  for (const char* p : {"/one.html", "/two.html", "/three.html"}) server.serve(p, "<p>page</p>");
  TempDir dir;
  // The list mixes a UTF-8 byte order mark, CRLF and LF line ends, a line of blanks, a comment, an
  // empty line and blanks around addresses. A mark left in place would become part of the first
  // address.
  test::write_file(dir / "list.txt", "\xEF\xBB\xBF" + server.url("/one.html") + "\r\n   \n# a comment\n\n\t" +
                                         server.url("/two.html") + " \t\r\n  " + server.url("/three.html") + "\n");
  const CliRun run = run_cli(dir, save_args(dir) + "--batch " + shell_quoted((dir / "list.txt").string()));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("共下载了3个网页"), std::string::npos) << run.output;
  for (const char* p : {"/one.html", "/two.html", "/three.html"}) EXPECT_EQ(server.request_count(p), 1) << p;
}

TEST(BadInput, UnusableFoldersEndWithOneLine) {
  // Root may read any folder, so the unusable parent is a regular file.
  TempDir dir;
  test::write_file(dir / "plain-file", "x");
  const std::string below = shell_quoted((dir / "plain-file" / "sub").string());
  struct Case {
    std::string name;
    std::string args;
    std::string says;
  };
  const Case cases[] = {
      {"-P", "-P " + below + " http://127.0.0.1:9/", "cannot create the save root"},
      {"--data-dir", "--data-dir " + below + " http://127.0.0.1:9/", "cannot create the data folder"},
  };
  for (const Case& c : cases) {
    // save_args is left out here, as the first case brings its own -P.
    const CliRun run = run_cli(dir, c.args);
    EXPECT_EQ(run.status, 1) << c.name << run.output;
    expect_plain_refusal(run, c.says, c.name);
  }
  // A stored save root below a file.
  ASSERT_EQ(run_cli(dir, "--set save-root=" + below).status, 0);
  // --set accepts the path although no folder can be made there, so the failure belongs to this
  // next run, which passes no -P and must use the stored root.
  const CliRun stored = run_cli(dir, "http://127.0.0.1:9/");
  EXPECT_EQ(stored.status, 1) << stored.output;
  expect_plain_refusal(stored, "cannot create the save root", "stored save root");
}

}  // namespace
}  // namespace pagehaul
