// What a session carries to the servers, through pagehaul-cli against servers
// on 127.0.0.1: one cookie store per session, cookie files, the user's
// headers, logins (never written anywhere) and certificates.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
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

// The eight signature bytes of a PNG followed by 64 filler bytes, 72 in all. It starts like a
// picture but cannot be decoded as one, which is enough where only the transfer matters.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'p');

// The trailing space lets callers append the next argument directly. The save folder lies inside
// dir, so a search of dir covers the saved files too.
std::string save_args(const TempDir& dir) { return "-P " + shell_quoted((dir / "save").string()) + " "; }

// Answers with body only when the request carries the cookie, else 403.
void serve_for_cookie(TestServer& server, const std::string& path, const std::string& cookie, std::string body,
                      std::string type) {
  // The strings are captured by value because the handler answers requests long after this
  // function has returned.
  server.serve_handler(path, [cookie, body, type](const httplib::Request& req, httplib::Response& res) {
    // A missing Cookie header reads as an empty string, so it takes the 403 branch as well. The
    // match is on a substring, so other cookies may stand beside the wanted one.
    if (req.get_header_value("Cookie").find(cookie) == std::string::npos) {
      res.status = 403;
      res.set_content("no cookie", "text/plain");
      return;
    }
    res.set_content(body, type);
  });
}

// Every file below folder, read whole, joined.
std::string everything_below(const fs::path& folder) {
  std::string all;
  std::error_code ec;
  // With an error_code the walk does not throw: a folder that cannot be opened gives an empty
  // string, and an error on the way ends the walk with what was read so far.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Paths are part of the result, so a search finds a text that turned up in a file name as well
    // as in the contents.
    all += it->path().string() + "\n";
    if (it->is_regular_file()) all += test::read_file(it->path()) + "\n";
  }
  return all;
}

// Both the picture and the linked page answer 403 without the cookie, so the full count of two
// pages and five files is reached only if the cookie set by /c.html went along with each of them.
TEST(Logins, ASessionCookieGoesWithTheFilesAndTheNextPage) {
  TestServer server;
  server.serve_handler("/c.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "sid=abc123; Path=/");
    res.set_content("<img src=\"/c.png\"><a href=\"/c2.html\">next</a>", "text/html");
  });
  serve_for_cookie(server, "/c.png", "sid=abc123", kPng, "image/png");
  serve_for_cookie(server, "/c2.html", "sid=abc123", "<p>inside</p>", "text/html");
  TempDir dir;
  const std::string jar = (dir / "cookies.txt").string();
  const CliRun run =
      run_cli(dir, save_args(dir) + "--depth 1 --save-cookies " + shell_quoted(jar) + " " + server.url("/c.html"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("全部下载完成！共下载了2个网页，保存了5个文件。"), std::string::npos) << run.output;
  const std::string saved = test::read_file(jar);
  EXPECT_NE(saved.find("# Netscape HTTP Cookie File"), std::string::npos) << saved;
  // Name and value are the last two tab-separated fields of a cookie line. The leading tab makes
  // sure the whole name is matched.
  EXPECT_NE(saved.find("\tsid\tabc123"), std::string::npos) << saved;

  // The next session begins with an empty store.
  const CliRun fresh = run_cli(dir, save_args(dir) + "--yes " + server.url("/c2.html"));
  // The start page itself is refused with 403 here, which ends the run with 4. The jar written
  // above is not passed in, so the cookie must not reappear from anywhere else.
  EXPECT_EQ(fresh.status, 4) << fresh.output;
}

TEST(Logins, LoadCookiesSendsTheFilesCookies) {
  TestServer server;
  serve_for_cookie(server, "/guarded.html", "token=xyz", "<p>welcome</p>", "text/html");
  TempDir dir;
  // The seven fields are domain, whether subdomains match, path, whether HTTPS is required,
  // expiry, name and value. An expiry of 0 marks a session cookie, which must be sent all the
  // same.
  test::write_file(dir / "in.txt", "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\ttoken\txyz\n");
  // Run first without the file to show that the page really is guarded. Without this the success
  // below would prove nothing.
  EXPECT_EQ(run_cli(dir, save_args(dir) + server.url("/guarded.html")).status, 4);
  const CliRun run = run_cli(dir, save_args(dir) + "--yes --load-cookies " + shell_quoted((dir / "in.txt").string()) +
                                      " " + server.url("/guarded.html"));
  EXPECT_EQ(run.status, 0) << run.output;
  // A cookie file that cannot be read ends with 1 and a message, distinct from the 4 of a refused
  // page.
  const CliRun missing =
      run_cli(dir, save_args(dir) + "--yes --load-cookies " + shell_quoted((dir / "none.txt").string()) + " " +
                       server.url("/guarded.html"));
  EXPECT_EQ(missing.status, 1) << missing.output;
  EXPECT_NE(missing.errors.find("cannot read the cookie file"), std::string::npos) << missing.errors;
}

TEST(Logins, HeadersGoWithEveryRequest) {
  TestServer server;
  server.serve("/h.html", "<img src=\"/h.png\">");
  server.serve("/h.png", kPng, "image/png");
  TempDir dir;
  // Covers both spellings of the option, with a space and with an equals sign, and a header that
  // the program also sends by itself.
  const CliRun run =
      run_cli(dir, save_args(dir) + "--header 'X-Probe: one' --header='X-Other: two' --header 'Accept-Language: de' " +
                       server.url("/h.html"));
  EXPECT_EQ(run.status, 0) << run.output;
  for (const auto& r : server.requests()) {
    EXPECT_EQ(r.header("X-Probe"), "one") << r.path;
    EXPECT_EQ(r.header("X-Other"), "two") << r.path;
    EXPECT_EQ(r.header("Accept-Language"), "de") << r.path << ": the user's header replaces the default";
    // Comparing one value would not notice a second header of the same name, so the count shows
    // that the default is not sent next to the user's.
    EXPECT_EQ(r.headers.count("Accept-Language"), 1u) << r.path;
  }
  // A header without a colon is a usage error, reported with status 2.
  EXPECT_EQ(run_cli(dir, "--header 'no colon' " + server.url("/h.html")).status, 2);
}

// The same login is given in three ways, as options, inside the address and through .netrc, and
// afterwards all files left by these runs are searched for the password.
TEST(Logins, UserAndPasswordOpenWhatWouldBe401AndAreWrittenNowhere) {
  TestServer server;
  const std::string secret = "s3cr3t-pw";
  const std::string expected = "Basic dTpzM2NyM3QtcHc=";  // u:s3cr3t-pw
  server.serve_handler("/secret.html", [expected](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") != expected) {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"test\"");
      res.set_content("login first", "text/plain");
      return;
    }
    res.set_content("<p>inside</p><img src=\"/inside.png\">", "text/html");
  });
  server.serve("/inside.png", kPng, "image/png");
  TempDir dir;
  const CliRun none = run_cli(dir, save_args(dir) + server.url("/secret.html"));
  EXPECT_EQ(none.status, 4) << none.output;
  // The port is part of the expected text, so the message has to name the exact server that asked.
  EXPECT_NE(none.errors.find("127.0.0.1:" + std::to_string(server.port()) + " asks for a login"), std::string::npos)
      << none.errors;

  const CliRun option =
      run_cli(dir, save_args(dir) + "--yes --user u --password " + secret + " " + server.url("/secret.html"));
  EXPECT_EQ(option.status, 0) << option.output;

  // Here the password is part of the address, so a program that printed the address unchanged
  // would show it. That is why the output of this run is searched too.
  const std::string in_address = "http://u:" + secret + "@127.0.0.1:" + std::to_string(server.port()) + "/secret.html";
  const CliRun address = run_cli(dir, save_args(dir) + "--yes " + in_address);
  EXPECT_EQ(address.status, 0) << address.output;
  EXPECT_EQ(address.output.find(secret), std::string::npos) << address.output;
  // ~/.netrc, read by libcurl when asked to.
  TempDir home;
  // The file lives in its own TempDir, not in dir: the search at the end reads everything below
  // dir and would otherwise find the password in this very file.
  test::write_file(home / ".netrc", "machine 127.0.0.1 login u password " + secret + "\n");
  ::chmod((home / ".netrc").c_str(), 0600);
  const std::string home_env = "HOME=" + shell_quoted(home.path().string());
  // The .netrc entry matches the host, yet without --netrc it must stay unused, so the page is
  // still refused.
  EXPECT_EQ(run_cli(dir, save_args(dir) + "--yes " + server.url("/secret.html"), home_env).status, 4);
  const CliRun netrc = run_cli(dir, save_args(dir) + "--yes --netrc " + server.url("/secret.html"), home_env);
  EXPECT_EQ(netrc.status, 0) << netrc.output;

  // Has to come after the last run that uses the password, or that run's files would escape the
  // search.
  const std::string written = everything_below(dir.path());
  // GoogleTest evaluates the streamed text only when the check fails, so a position exists by
  // then. A match at 500 prints 300 characters from 300 on, a match at 150 prints from 0.
  // Evaluated without a match, substr would throw.
  EXPECT_EQ(written.find(secret), std::string::npos)
      << "names, logs, records and history never hold the password: "
      << written.substr(written.find(secret) > 200 ? written.find(secret) - 200 : 0, 300);
}

TEST(Logins, CertificatesOfAPrivateCa) {
  const auto& certs = test::test_certificates();
  ASSERT_FALSE(certs.ca_file.empty());
  auto trusted = TestServer::https(TestServer::Cert::kTrusted);
  trusted->serve("/tls.html", "<p>private CA</p>");
  auto self_signed = TestServer::https(TestServer::Cert::kSelfSigned);
  self_signed->serve("/tls.html", "<p>nobody vouches</p>");
  // One run per row: args go on the command line, environment is set for that run alone, and
  // status is the exit status expected.
  struct Case {
    const char* name;
    TestServer* server;
    std::string args;
    std::string environment;
    int status;
  };
  const std::string ca = shell_quoted(certs.ca_file);
  // A folder of hashed names, as --ca-directory and SSL_CERT_DIR want it.
  TempDir trust;
  fs::copy_file(certs.ca_file, trust / "test-ca.pem");
  // OpenSSL finds a CA in a folder by a file name made from the hash of its subject, so the copied
  // .pem alone would not be found. The openssl command must be installed; the assertion stops here
  // rather than letting the folder rows fail for an unclear reason.
  ASSERT_EQ(std::system(("openssl rehash " + shell_quoted(trust.path().string()) + " >/dev/null 2>&1").c_str()), 0);
  const std::string ca_dir = shell_quoted(trust.path().string());
  // The first row shows that the CA is unknown by default, which gives the four rows after it
  // their meaning. The self-signed row passes the CA as well and must still fail: naming a CA does
  // not switch the check off.
  const Case cases[] = {
      {"unknown CA", trusted.get(), "", "", 4},
      {"--ca-certificate", trusted.get(), "--ca-certificate " + ca, "", 0},
      {"SSL_CERT_FILE", trusted.get(), "", "SSL_CERT_FILE=" + ca, 0},
      {"--ca-directory", trusted.get(), "--ca-directory " + ca_dir, "", 0},
      {"SSL_CERT_DIR", trusted.get(), "", "SSL_CERT_DIR=" + ca_dir, 0},
      {"self-signed", self_signed.get(), "--ca-certificate " + ca, "", 4},
      {"--no-check-certificate", self_signed.get(), "--no-check-certificate", "", 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const CliRun run =
        run_cli(dir, save_args(dir) + "--tries 1 " + c.args + " " + c.server->url("/tls.html"), c.environment);
    EXPECT_EQ(run.status, c.status) << c.name << run.output;
    const bool warned = run.errors.find("warning: certificates are not checked") != std::string::npos;
    // The warning must appear in the last row and must be absent from all the others, so both
    // directions are checked at once.
    EXPECT_EQ(warned, c.args == "--no-check-certificate") << c.name << run.errors;
  }
}

}  // namespace
}  // namespace pagehaul
