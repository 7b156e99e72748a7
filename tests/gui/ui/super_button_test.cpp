/*
 * Renders the button into images and judges it by its pixels, since frame, gradient and text are
 * drawn by the widget itself. Pointer entry and exit are sent as events, so no real pointer is
 * needed. Text is measured by the box around its dark pixels, which lets the tests compare its
 * size and place between two states.
 */
#include "ui/super_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>

namespace pagehaul::test {
namespace {

const QColor kPenA(250, 202, 106);
const QColor kPenB(238, 166, 22);

// The bounding box of the dark (text) pixels of a rendered button.
QRect text_box(const QImage& image) {
  QRect box;
  // The margins keep the frame out of the measurement. A picture without dark pixels gives an
  // empty box of width 0.
  for (int y = 3; y < image.height() - 3; ++y)
    for (int x = 6; x < image.width() - 6; ++x)
      if (qGray(image.pixel(x, y)) < 100) box |= QRect(x, y, 1, 1);
  return box;
}

// sendEvent delivers at once, so the button's state has changed when this returns.
void hover(CSuperButton& button, bool on) {
  if (on) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
  }
}

class SuperButton : public ::testing::Test {
 protected:
  SuperButton() : button(QString::fromUtf8("开始")) { button.resize(74, 47); }
  CSuperButton button;
};

TEST_F(SuperButton, HoveringDrawsTheFrameAndEnlargesTheText) {
  const QImage plain = button.grab().toImage();
  const int mid = button.height() / 2;
  EXPECT_NE(plain.pixelColor(3, mid), kPenA);
  hover(button, true);
  EXPECT_TRUE(button.hovering());
  const QImage hovered = button.grab().toImage();
  EXPECT_EQ(hovered.pixelColor(3, mid), kPenA);                   // left edge, light
  // For a width of 74 this is x = 70, as far from the right edge as x = 3 is from the left.
  EXPECT_EQ(hovered.pixelColor(button.width() - 4, mid), kPenB);  // right edge, dark
  EXPECT_GT(text_box(hovered).width(), text_box(plain).width());
  hover(button, false);
  EXPECT_EQ(button.grab().toImage(), plain);
}

TEST_F(SuperButton, PressingShiftsTheTextAndSwapsTheFrameEdges) {
  // The button is hovered in both pictures, so the text has the same size and the shift of 2 by 2
  // comes from pressing alone.
  hover(button, true);
  const QImage up = button.grab().toImage();
  button.setDown(true);
  const QImage down = button.grab().toImage();
  const int mid = button.height() / 2;
  EXPECT_EQ(down.pixelColor(3, mid), kPenB);
  EXPECT_EQ(down.pixelColor(button.width() - 4, mid), kPenA);
  EXPECT_EQ(text_box(down).topLeft() - text_box(up).topLeft(), QPoint(2, 2));
}

TEST_F(SuperButton, GradientRunsFromWhiteDownToGreyBlueWithinItsSixtyFourColours) {
  const QImage image = button.grab().toImage();
  const int inner_top = 2, inner_height = button.height() - 4;
  EXPECT_EQ(image.pixelColor(4, inner_top), CSuperButton::gradient_colour(0, false, false));
  EXPECT_EQ(image.pixelColor(4, inner_top), QColor(255, 255, 255));
  // The last of the 43 inner rows has index 63 * 42 / 43 = 61 in whole numbers, so the drawn
  // gradient stops just short of colour 63.
  EXPECT_EQ(image.pixelColor(4, inner_top + inner_height - 1),
            CSuperButton::gradient_colour(63 * (inner_height - 1) / inner_height, false, false));
  EXPECT_EQ(CSuperButton::gradient_colour(63, false, false), QColor(234, 234, 243));
  EXPECT_EQ(CSuperButton::gradient_colour(63, true, true), QColor(240, 240, 234));
  for (int h : {1, 24, 47})
    for (int r = 0; r < h; ++r) EXPECT_LT(CSuperButton::gradient_row_index(r, h), 64);
}

TEST_F(SuperButton, SmallStyleDrawsSmallerText) {
  const int large = text_box(button.grab().toImage()).height();
  button.SetTextStyle(CSuperButton::kStyleSmall);
  EXPECT_LT(text_box(button.grab().toImage()).height(), large);
}

}  // namespace
}  // namespace pagehaul::test
