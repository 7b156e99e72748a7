// Opening a folder or an address with the desktop's handler, and telling when
// the desktop has none. Real programs stand in for the opener.
#include "app/desktop_opener.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>

#include "gui/gui_wait.h"

namespace pagehaul::test {
namespace {

TEST(DesktopOpener, AnOpenerThatFailsOrIsMissingIsReported) {
  const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/tmp/结果"));
  for (const char* program : {"false", "pagehaul-no-such-opener"}) {
    SCOPED_TRACE(program);
    DesktopOpener opener(QString::fromUtf8(program));
    QSignalSpy failed(&opener, &DesktopOpener::failed);
    opener.open(folder);
    ASSERT_TRUE(failed.count() == 1 || failed.wait(10000));
    EXPECT_EQ(failed.at(0).at(0).toUrl(), folder);
  }
  EXPECT_EQ(DesktopOpener::no_handler_text(folder), QString::fromUtf8("桌面上没有可以打开它的程序：\n/tmp/结果"));
  EXPECT_EQ(DesktopOpener::no_handler_text(QUrl(QStringLiteral("mailto:a@pagehaul.example"))),
            QString::fromUtf8("桌面上没有可以打开它的程序：\nmailto:a@pagehaul.example"));
}

TEST(DesktopOpener, AnOpenerThatSucceedsIsQuiet) {
  DesktopOpener opener(QStringLiteral("true"));
  QSignalSpy failed(&opener, &DesktopOpener::failed);
  opener.open(QUrl(QStringLiteral("https://pagehaul.example/")));
  // Done once its process has ended and gone.
  ASSERT_TRUE(wait_until([&] { return opener.findChildren<QProcess*>().isEmpty(); }, 10000));
  EXPECT_EQ(failed.count(), 0);
}

}  // namespace
}  // namespace pagehaul::test
