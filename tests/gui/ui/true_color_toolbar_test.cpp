/*
 * Checks how a bitmap strip is cut into toolbar images with one transparent colour, and how the
 * finished command toolbar uses them. The first tests build small strips in memory, where each
 * pixel is known; the later ones load the program's own bitmaps by number. The last part clicks
 * each button and compares the emitted command ids with the expected order.
 */
#include "ui/true_color_toolbar.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QToolButton>

#include "ui/pictures.h"

namespace pagehaul::test {
namespace {

QImage strip_with(QRgb fill, QRgb first_pixel, const std::vector<QPoint>& magenta) {
  QImage strip(96, 8, QImage::Format_RGB32);
  strip.fill(fill);
  for (QPoint p : magenta) strip.setPixel(p, qRgb(255, 0, 255));
  // This is set last so that neither the fill nor a magenta point can replace the pixel that
  // decides the transparent colour.
  strip.setPixel(0, strip.height() - 1, first_pixel);  // first pixel of a bottom-up bitmap
  return strip;
}

TEST(TrueColorToolBar, TheFirstPixelsColourIsTransparentInEveryImage) {
  // Cut at 48, the first two points stay in the left image, while x = 50 and x = 95 become 2 and
  // 47 in the right one.
  const std::vector<QPoint> magenta = {{3, 2}, {47, 0}, {50, 5}, {95, 7}};
  struct Case {
    QRgb first;
    bool magenta_transparent;
    bool fill_transparent;
  };
  // The key may be the magenta, a colour found nowhere else, or the fill itself. Only pixels of
  // exactly that colour turn transparent, so in the second case just the key pixel does.
  const Case cases[] = {
      {qRgb(255, 0, 255), true, false}, {qRgb(10, 200, 30), false, false}, {qRgb(200, 0, 0), false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const auto list = CTrueColorToolBar::build_image_list(strip_with(qRgb(200, 0, 0), c.first, magenta), 48);
    ASSERT_EQ(list.size(), 2u);
    for (const QPixmap& pixmap : list) EXPECT_EQ(pixmap.size(), QSize(48, 8));
    const QImage left = list[0].toImage(), right = list[1].toImage();
    EXPECT_EQ(qAlpha(left.pixel(3, 2)) == 0, c.magenta_transparent);
    EXPECT_EQ(qAlpha(left.pixel(47, 0)) == 0, c.magenta_transparent);
    EXPECT_EQ(qAlpha(right.pixel(2, 5)) == 0, c.magenta_transparent);
    EXPECT_EQ(qAlpha(right.pixel(47, 7)) == 0, c.magenta_transparent);
    EXPECT_EQ(qAlpha(right.pixel(10, 1)) == 0, c.fill_transparent);
    EXPECT_EQ(qAlpha(left.pixel(0, 7)), 0);  // the key pixel itself
  }
  EXPECT_TRUE(CTrueColorToolBar::build_image_list(QImage(), 48).empty());
  // A strip 40 wide holds no complete image of 48, so the list is empty, as for a null picture.
  EXPECT_TRUE(CTrueColorToolBar::build_image_list(strip_with(0, 0, {}).copy(0, 0, 40, 8), 48).empty());
}

TEST(TrueColorToolBar, LoadingFailsAtAMissingBitmapAndSkipsAbsentHotAndDisabledOnes) {
  CTrueColorToolBar bar(false);
  // Number 0 means that there is no such bitmap and is skipped; a number that cannot be loaded,
  // such as 999, fails the whole call.
  EXPECT_TRUE(bar.LoadTrueColorImages(48, 133, 0, 0));
  EXPECT_TRUE(bar.LoadTrueColorImages(48, 133, 134, 134));
  EXPECT_FALSE(bar.LoadTrueColorImages(48, 133, 999, 134));
  EXPECT_FALSE(bar.LoadTrueColorImages(48, 999, 134, 134));
}

TEST(CommandToolbar, HasSixCommandButtonsWithTheirTextsImagesAndSizes) {
  QWidget owner;
  CTrueColorToolBar* bar = create_command_toolbar(true, &owner);
  struct Button {
    int id;
    const char* text;
  };
  const Button buttons[] = {{1010, "开始"},      {1023, "停止"},     {1024, "批量下载"},
                            {40023, "定时下载"}, {1032, "在线浏览"}, {1031, "查看结果"}};
  QSignalSpy commands(bar, &CTrueColorToolBar::command);
  const QList<QToolButton*> tool_buttons = bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
  EXPECT_EQ(bar->iconSize(), QSize(48, 48));
  int position = 0;
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.id);
    auto* button = bar->findChild<QToolButton*>(QString::number(b.id));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
    EXPECT_EQ(button->size(), QSize(69, 69));
    const QImage image = button->icon().pixmap(48, 48).toImage();
    EXPECT_EQ(image.size(), QSize(48, 48));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);                                   // the colour key around the picture
    EXPECT_EQ(qAlpha(image.pixel(24, 24)), 255);                               // the picture itself
    EXPECT_EQ(bar->actions().indexOf(button->defaultAction()), position + 1);  // after the gripper
    button->click();
    ++position;
  }
  ASSERT_EQ(commands.size(), 6);
  // Each click must have sent one signal, in the order of the table.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(commands[i][0].toInt(), buttons[i].id);
}

TEST(CommandToolbar, HotImagesDifferFromTheNormalOnes) {
  const QImage normal = load_bitmap(133), hot = load_bitmap(134);
  // Six images of 48 side by side make 288.
  ASSERT_EQ(normal.size(), QSize(288, 48));
  ASSERT_EQ(hot.size(), QSize(288, 48));
  EXPECT_NE(normal, hot);
  EXPECT_EQ(normal.pixel(0, 47), kToolbarColourKey);
  EXPECT_EQ(hot.pixel(0, 47), kToolbarColourKey);
}

}  // namespace
}  // namespace pagehaul::test
