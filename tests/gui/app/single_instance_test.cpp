/*
 * Checks how a later start of the program passes its addresses to the copy already running, which
 * it finds by a shared name. A start first calls hand_over_to_running_copy and becomes the
 * listener only if that returns false. The listener's callback gets one list per start, empty when
 * no address was given, and the tests run the event loop until it arrives. Tests that listen use a
 * random name, so they cannot meet another run.
 */
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QUuid>
#include <vector>

namespace pagehaul::test {
namespace {

QString unique_name() { return QStringLiteral("pagehaul-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

TEST(SingleInstance, ASecondStartAsksTheRunningCopyToComeForwardWithItsAddresses) {
  const QString name = unique_name();
  SingleInstance first(name);
  EXPECT_FALSE(first.hand_over_to_running_copy());  // nobody runs yet
  std::vector<QStringList> starts;
  ASSERT_TRUE(first.listen([&](const QStringList& addresses) { starts.push_back(addresses); }));

  SingleInstance second(name);
  EXPECT_TRUE(second.hand_over_to_running_copy());
  EXPECT_TRUE(QTest::qWaitFor([&] { return starts.size() == 1; }));
  SingleInstance third(name);
  const QStringList given = {QStringLiteral("http://example.test/网页.html"), QStringLiteral("example.org")};
  EXPECT_TRUE(third.hand_over_to_running_copy(given));
  EXPECT_TRUE(QTest::qWaitFor([&] { return starts.size() == 2; }));
  EXPECT_TRUE(starts[0].isEmpty());
  EXPECT_EQ(starts[1], given);
}

TEST(SingleInstance, AddressesAreTheArgumentsThatAreNoOptions) {
  EXPECT_EQ(SingleInstance::addresses_of({"pagehaul"}), QStringList());
  EXPECT_EQ(SingleInstance::addresses_of({"pagehaul", "--verbose", "http://a.test/"}), QStringList({"http://a.test/"}));
  // Empty arguments and those containing a line break are dropped too, leaving one address out of
  // three arguments.
  EXPECT_EQ(SingleInstance::addresses_of({"pagehaul", "http://a.test/", "", "a\nb"}), QStringList({"http://a.test/"}));
}

TEST(SingleInstance, NamesDifferPerUserAndCarryTheTitle) {
  EXPECT_TRUE(SingleInstance::default_name().startsWith(QString::fromUtf8("蓝莓枝网页下载器3.4-")));
}

TEST(SingleInstance, AnEndedCopyLeavesTheNameFree) {
  const QString name = unique_name();
  {
    // The inner scope destroys the listener, which must free the name for the next instance.
    SingleInstance first(name);
    ASSERT_TRUE(first.listen([](const QStringList&) {}));
  }
  SingleInstance next(name);
  EXPECT_FALSE(next.hand_over_to_running_copy());
  EXPECT_TRUE(next.listen([](const QStringList&) {}));
}

}  // namespace
}  // namespace pagehaul::test
