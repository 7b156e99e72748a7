/*
 * Follows the update check from the server's reply to what the user sees. reply_offers_update
 * judges the reply text by its marker, a two-character version and a three-character number.
 * update_check fetches that reply, here from a local test server, and talks to the user through a
 * HeadlessWindowPort that records questions, messages and opened targets. A newer version leads to
 * a question, and on yes to the download page.
 */
#include "net/update_check.h"

#include <gtest/gtest.h>

#include <string>

#include "support/headless_window_port.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

const std::string kMarker = "pagehaulreleases";

TEST(UpdateCheck, ReplyDecision) {
  // The marker's 16 bytes, the version's 2 and the number's 3 make 21; the 20 dots bring a reply
  // to 41, well above the 30 bytes required.
  const std::string tail(20, '.');
  // An offer needs a version above 34 and a number from 1 to 127. " 5" is read as 5 and so
  // refused, although its number 9 is in range.
  struct Case {
    std::string reply;
    bool offers;
  };
  const Case cases[] = {
      {kMarker + "35" + "001" + tail, true},
      {"PAGEHAULRELEASES" + std::string("35") + "001" + tail, true},  // marker case ignored
      {kMarker + "35" + "127" + tail, true},
      {kMarker + "35" + "128" + tail, false},
      {kMarker + "35" + "000" + tail, false},
      {kMarker + "34" + "001" + tail, false},  // not newer than 3.4
      {kMarker + "4x" + "001" + tail, false},  // conversion stops at "x": 4
      {kMarker + " 5" + "  9" + tail, false},
      {kMarker + "99" + " +9" + tail, true},              // leading blanks and a sign
      {(kMarker + "35001" + tail).substr(0, 29), false},  // 29 bytes
      {(kMarker + "35001" + tail).substr(0, 30), true},   // 30 bytes are enough
      {"xagehaulreleases" + std::string("35001") + tail, false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(reply_offers_update(c.reply, kMarker), c.offers) << c.reply;
  // Only the first 1000 bytes count.
  EXPECT_TRUE(reply_offers_update(kMarker + "35001" + std::string(5000, 'z'), kMarker));
}

TEST(UpdateCheck, AsksTheServerAndOpensTheDownloadPageOnYes) {
  test::TestServer server;
  server.serve("/checkversion.asp", kMarker + "36" + "042" + std::string(40, ' '), "text/plain");
  UpdateServer where;
  where.host = server.base_url().substr(std::string("http://").size());
  where.marker = kMarker;

  HeadlessWindowPort port;
  port.set_yes_no_answer(true);
  update_check(where, 7, port);
  const auto request = server.last_request("/checkversion.asp");
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0");
  ASSERT_EQ(port.questions().size(), 1u);
  EXPECT_EQ(port.questions()[0], "发现新版本，是否要升级？");
  ASSERT_EQ(port.opened_targets().size(), 1u);
  EXPECT_EQ(port.opened_targets()[0],
            "http://" + where.host + "/download.asp?filename=pagehaul_last&from=rovuzurazedo3.4");
  EXPECT_EQ(update_request_address(where, 7),
            "http://" + where.host + "/checkversion.asp?filename=pagehaul_check&version=3.4&skin=7");

  port.set_yes_no_answer(false);
  update_check(where, 7, port);
  // The port still holds the target from the first run, so a count of one means this run added
  // none.
  EXPECT_EQ(port.opened_targets().size(), 1u) << "No opens nothing";
}

TEST(UpdateCheck, NoUpdateSaysSoAndAFailedRequestSaysNothing) {
  test::TestServer server;
  // Version 34 equals the running 3.4, so the reply is well formed and its number 42 is in range,
  // yet nothing is offered.
  server.serve("/checkversion.asp", kMarker + "34" + "042" + std::string(40, ' '), "text/plain");
  UpdateServer where;
  where.host = server.base_url().substr(std::string("http://").size());
  where.marker = kMarker;
  HeadlessWindowPort port;
  update_check(where, 9, port);
  ASSERT_EQ(port.messages().size(), 1u);
  EXPECT_EQ(port.messages()[0], "目前暂时没有新版本！");

  where.host = "127.0.0.1:1";  // nothing listens there
  update_check(where, 9, port);
  // The one message is left from the first run; the failed request must not claim that there is no
  // new version.
  EXPECT_EQ(port.messages().size(), 1u);
  EXPECT_TRUE(port.questions().empty());
}

}  // namespace
}  // namespace pagehaul
