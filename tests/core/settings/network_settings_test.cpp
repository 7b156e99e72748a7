#include "settings/network_settings.h"

#include <gtest/gtest.h>

#include "control/start_address.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

using test::TempDir;

TEST(NetworkSettings, MissingOldAndDamagedFilesGiveDefaults) {
  TempDir dir;
  const NetworkOptions none = load_network_settings(dir.path().string());
  EXPECT_TRUE(none.robots);
  EXPECT_EQ(none.user_agent, "Mozilla/5.0 (compatible; pagehaul/3.4)");
  EXPECT_EQ(none.connections_per_host, 4);
  EXPECT_EQ(none.tries, 3);
  EXPECT_EQ(none.idle_timeout_seconds, 0) << "the program's own 16 s";
  // A file of fewer keys, unknown keys and values it cannot take.
  test::write_file(dir / "network.ini",
                   "robots=off\r\nfuture-key=1\nconnections-per-host=99\nwait=abc\nlimit-rate=200k\n\x01\x02garbage");
  const NetworkOptions partial = load_network_settings(dir.path().string());
  EXPECT_FALSE(partial.robots);
  EXPECT_EQ(partial.connections_per_host, 4);
  EXPECT_EQ(partial.wait_seconds, 0);
  EXPECT_EQ(partial.limit_rate, 200 * 1024);
  EXPECT_EQ(partial.tries, 3);
}

TEST(NetworkSettings, StoredValuesComeBack) {
  TempDir dir;
  NetworkOptions o;
  o.robots = false;
  o.user_agent = "Agent/1 (x; y)";
  o.connections_per_host = 2;
  o.wait_seconds = 1.5;
  o.random_wait = true;
  o.limit_rate = 3 * 1024 * 1024;
  o.tries = 0;
  o.idle_timeout_seconds = 30;
  ASSERT_TRUE(store_network_settings(dir.path().string(), o));
  const NetworkOptions back = load_network_settings(dir.path().string());
  EXPECT_EQ(back.robots, o.robots);
  EXPECT_EQ(back.user_agent, o.user_agent);
  EXPECT_EQ(back.connections_per_host, o.connections_per_host);
  EXPECT_EQ(back.wait_seconds, o.wait_seconds);
  EXPECT_EQ(back.random_wait, o.random_wait);
  EXPECT_EQ(back.limit_rate, o.limit_rate);
  EXPECT_EQ(back.tries, o.tries);
  EXPECT_EQ(back.idle_timeout_seconds, o.idle_timeout_seconds);
}

TEST(NetworkSettings, ValueReaders) {
  EXPECT_EQ(parse_rate("200k"), 204800);
  EXPECT_EQ(parse_rate("1.5m"), 1572864);
  EXPECT_EQ(parse_rate("500"), 500);
  EXPECT_FALSE(parse_rate("k"));
  EXPECT_FALSE(parse_rate("-1"));
  EXPECT_EQ(parse_seconds("0.5", 10), 0.5);
  EXPECT_FALSE(parse_seconds("11", 10));
  EXPECT_FALSE(parse_seconds("1.2.3", 10));
  EXPECT_FALSE(is_usable_user_agent("two\nlines"));
  EXPECT_FALSE(is_usable_user_agent(""));
}

TEST(StartAddress, MadeFetchableOrRefused) {
  struct Case {
    const char* typed;
    Refusal refusal;
    const char* address;
  };
  const Case cases[] = {
      {"  http://a.test/a b.html \t", Refusal::kNone, "http://a.test/a%20b.html"},
      {"a.test/x", Refusal::kNone, "a.test/x"},
      {"localhost:8080/x", Refusal::kNone, "localhost:8080/x"},
      {"HTTPS://a.test/", Refusal::kNone, "HTTPS://a.test/"},
      {"http://bücher.de/", Refusal::kNone, "http://xn--bcher-kva.de/"},
      {"http://user:pw@bücher.de:81/", Refusal::kNone, "http://user:pw@xn--bcher-kva.de:81/"},
      {"mailto:a@b.c", Refusal::kUnsupportedScheme, ""},
      {"ftp://a.test/", Refusal::kUnsupportedScheme, ""},
      {"file:///etc/passwd", Refusal::kUnsupportedScheme, ""},
  };
  for (const Case& c : cases) {
    const StartAddress a = check_start_address(c.typed, 1999);
    EXPECT_EQ(a.refusal, c.refusal) << c.typed;
    EXPECT_EQ(a.address, c.address) << c.typed;
  }
  const StartAddress long_one = check_start_address("http://a.test/" + std::string(1990, 'x'), 1999);
  EXPECT_EQ(long_one.refusal, Refusal::kAddressTooLong);
  EXPECT_EQ(long_one.message, "网址太长：2004字节，最多1999字节。");
  // Encoding may be what makes it too long: never cut afterwards.
  EXPECT_EQ(check_start_address("http://a.test/" + std::string(1000, ' ') + "x", 1999).refusal,
            Refusal::kAddressTooLong);
}

TEST(StartAddress, LoginOfAnAddress) {
  const auto login = address_login("http://us%40er:p%3Ass@Host.test:8080/x");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->host_port, "host.test:8080");
  EXPECT_EQ(login->user, "us@er");
  EXPECT_EQ(login->password, "p:ss");
  EXPECT_FALSE(address_login("http://host.test/x"));
}

}  // namespace
}  // namespace pagehaul
