/*
 * Checks that the strip passes its toolbar's clicks on through a callback, later and in order, and
 * that it places the toolbar anew on each resize.
 */
#include "ui/tool_dlg.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "ui/true_color_toolbar.h"

namespace pagehaul::test {
namespace {

TEST(ToolStrip, HandsEveryButtonToTheMainWindowAsTheSameCommand) {
  std::vector<int> commands;
  CToolDlg strip([&](ids::Command command) { commands.push_back(ids::number(command)); });
  const int ids[] = {1010, 1023, 1024, 40023, 1032, 1031};
  for (int id : ids) strip.toolbar()->findChild<QToolButton*>(QString::number(id))->click();
  EXPECT_TRUE(commands.empty());  // posted, not run inside the click
  // The commands arrive only once the event loop runs, so the test waits for all six.
  EXPECT_TRUE(QTest::qWaitFor([&] { return commands.size() == 6; }));
  EXPECT_EQ(commands, std::vector<int>(std::begin(ids), std::end(ids)));
}

TEST(ToolStrip, KeepsItsToolbarTwoPixelsShortOfTheRightEdgeAndDownTo72) {
  CToolDlg strip([](ids::Command) {});
  strip.show();
  for (QSize size : {QSize(398, 86), QSize(500, 90)}) {
    strip.resize(size);
    const QRect bar = strip.toolbar()->geometry();
    // Width 398 gives 396. left + width is used because QRect::right() is one less.
    EXPECT_EQ(bar.left() + bar.width(), size.width() - 2);
    EXPECT_EQ(bar.top() + bar.height(), 72);
  }
}

}  // namespace
}  // namespace pagehaul::test
