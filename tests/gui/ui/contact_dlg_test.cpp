/*
 * Drives the contact box and the about box as shown windows, with real mouse and key events. The
 * contact box is given a callback instead of anything that opens a browser, so each target it
 * wants to open lands in a list that the tests compare. The fixture waits until the window is
 * exposed before any click is sent.
 */
#include "ui/contact_dlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ui/about_dlg.h"

namespace pagehaul::test {
namespace {

class ContactBox : public ::testing::Test {
 protected:
  ContactBox() : box([this](const QString& target) { opened.push_back(target); }) {
    box.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
  }
  // opened stands above box because the callback held by box writes into it: it is built first and
  // destroyed last.
  QStringList opened;
  CContactDlg box;
};

TEST_F(ContactBox, ClicksOnTheLinksOpenMailAndSiteEdgesIncluded) {
  const QRect mail = box.mail_rect(), site = box.site_rect();
  ASSERT_FALSE(mail.isEmpty());
  struct Click {
    QPoint at;
    const char* expect;
  };
  // The far edges belong to a link: a click at left + width still opens it, although
  // QRect::contains would say no. One pixel beyond, or one before the left edge, opens nothing.
  const Click clicks[] = {
      {mail.topLeft(), "mailto:mail@pagehaul.example"},
      {QPoint(mail.left() + mail.width(), mail.top() + mail.height()), "mailto:mail@pagehaul.example"},
      {site.center(), "http://pagehaul.example/"},
      {QPoint(site.left() + site.width(), site.top()), "http://pagehaul.example/"},
      {QPoint(site.left() - 1, site.center().y()), nullptr},   // on the label "网址："
      {QPoint(mail.left() - 20, mail.center().y()), nullptr},  // on "EMAIL："
      {QPoint(mail.center().x(), mail.top() + mail.height() + 1), nullptr},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
    // The list is emptied for each click, so a count of 1 speaks of this click alone.
    opened.clear();
    QTest::mouseClick(&box, Qt::LeftButton, {}, c.at);
    if (c.expect) {
      ASSERT_EQ(opened.size(), 1);
      EXPECT_EQ(opened[0], QString::fromUtf8(c.expect));
    } else {
      EXPECT_TRUE(opened.isEmpty());
    }
  }
}

TEST_F(ContactBox, LearnMoreOpensTheSiteAndCloseEndsTheBox) {
  EXPECT_EQ(box.windowTitle(), QString::fromUtf8("联系方式"));
  box.findChild<QPushButton*>("1029")->click();
  EXPECT_EQ(opened, QStringList{"http://pagehaul.example/"});
  box.findChild<QPushButton*>("1")->click();
  EXPECT_FALSE(box.isVisible());
  // The button has hidden the box, so it is shown again to let Escape prove itself separately.
  box.show();
  QTest::keyClick(&box, Qt::Key_Escape);
  EXPECT_FALSE(box.isVisible());
}

TEST(AboutBox, ShowsTheVersionAndClosesWithItsButtonOrEscape) {
  CAboutDlg box;
  box.show();
  EXPECT_EQ(box.windowTitle(), QString::fromUtf8("关于蓝莓枝软件"));
  bool has_version = false;
  // One label that begins with the version is enough, and more text may follow it.
  for (QLabel* label : box.findChildren<QLabel*>())
    has_version |= label->text().startsWith(QString::fromUtf8("当前版本: 3.4"));
  EXPECT_TRUE(has_version);
  box.findChild<QPushButton*>("1")->click();
  EXPECT_FALSE(box.isVisible());
  box.show();
  QTest::keyClick(&box, Qt::Key_Escape);
  EXPECT_FALSE(box.isVisible());
}

}  // namespace
}  // namespace pagehaul::test
