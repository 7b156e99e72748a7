#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QUuid>

namespace pagehaul::test {
namespace {

QString unique_name() { return QStringLiteral("pagehaul-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

TEST(SingleInstance, ASecondStartAsksTheRunningCopyToComeForward) {
  const QString name = unique_name();
  SingleInstance first(name);
  EXPECT_FALSE(first.hand_over_to_running_copy());  // nobody runs yet
  int raised = 0;
  ASSERT_TRUE(first.listen([&] { ++raised; }));

  SingleInstance second(name);
  EXPECT_TRUE(second.hand_over_to_running_copy());
  EXPECT_TRUE(QTest::qWaitFor([&] { return raised == 1; }));
  SingleInstance third(name);
  EXPECT_TRUE(third.hand_over_to_running_copy());
  EXPECT_TRUE(QTest::qWaitFor([&] { return raised == 2; }));
}

TEST(SingleInstance, NamesDifferPerUserAndCarryTheTitle) {
  EXPECT_TRUE(SingleInstance::default_name().startsWith(QString::fromUtf8("蓝莓枝网页下载器3.4-")));
}

TEST(SingleInstance, AnEndedCopyLeavesTheNameFree) {
  const QString name = unique_name();
  {
    SingleInstance first(name);
    ASSERT_TRUE(first.listen([] {}));
  }
  SingleInstance next(name);
  EXPECT_FALSE(next.hand_over_to_running_copy());
  EXPECT_TRUE(next.listen([] {}));
}

}  // namespace
}  // namespace pagehaul::test
