// The built-in browser against pages served on 127.0.0.1, on the platform the
// suite runs on (offscreen in CI). Waits run an event loop without sleeping, so
// the web engine keeps working while a test waits.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWebEnginePage>
#include <algorithm>
#include <functional>

#include "browser/explorer_dlg.h"
#include "browser/html_ctrl.h"
#include "gui/dialog_test_support.h"
#include "gui/gui_wait.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

using test::wait_until;

std::string page(const std::string& title, const std::string& body = {}) {
  return "<html><head><meta charset='utf-8'><title>" + title + "</title></head><body>" + body + "</body></html>";
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    for (const char* name : {"a", "b", "c", "d"})
      server_.serve(std::string("/") + name, page(std::string("Page ") + name));
    server_.serve("/links", page("Links",
                                 "<a id='ok' href='app:OK'>ok</a> <a id='upper' href='APP:ok'>ok</a>"
                                 " <a id='other' href='app:other'>other</a>"
                                 " <a id='plain' href='/a'>a</a>"));
    // A link as big as the page's corner, for clicks with the mouse.
    server_.serve("/nav", page("Nav", std::string(kCornerLinkStart) + "href='/a'>a</a>"));
    dlg_.show();
  }

  static constexpr char kCornerLinkStart[] =
      "<a style='position:absolute;left:0;top:0;width:200px;height:100px;display:block' ";

  std::string url(const std::string& path) const { return server_.url(path); }

  // Types the text into the address box and presses Enter as a keyboard does:
  // the keys go to the widget that has the focus.
  void type_address(const std::string& text) {
    dlg_.activateWindow();
    QApplication::setActiveWindow(&dlg_);
    dlg_.address_box()->setFocus(Qt::MouseFocusReason);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_Backspace);
    QTest::keyClicks(focus, qs(text));
    ASSERT_EQ(dlg_.address_box()->currentText(), qs(text));
    QTest::keyClick(focus, Qt::Key_Return);
  }

  std::vector<std::string> tab_texts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < dlg_.tab_strip()->count(); ++i) texts.push_back(dlg_.tab_strip()->tabText(i).toStdString());
    return texts;
  }

  bool wait_tabs(const std::vector<std::string>& expected) {
    return wait_until([&] { return tab_texts() == expected; });
  }

  // Clicks the link with the id in the current view's page.
  void click_link(const char* id) {
    dlg_.current_view()->page()->runJavaScript(QStringLiteral("document.getElementById('%1').click();").arg(id));
  }

  std::string address_box() const { return dlg_.address_box()->currentText().toStdString(); }

  // A mouse click near the top-left corner of the current view's page.
  void click_corner() {
    CHtmlCtrl* view = dlg_.current_view();
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  }

  test::TestServer server_;
  CExplorerDlg dlg_;
};

TEST_F(BrowserTest, FirstAddressReusesTheBlankTabLaterOnesOpenRightOfTheCurrent) {
  ASSERT_EQ(dlg_.tab_count(), 1);
  EXPECT_TRUE(dlg_.reuse());
  EXPECT_EQ(tab_texts(), std::vector<std::string>{"空白页"});
  EXPECT_EQ(address_box(), "about:blank");

  type_address(url("/a"));
  EXPECT_EQ(dlg_.tab_count(), 1);
  EXPECT_FALSE(dlg_.reuse());
  ASSERT_TRUE(wait_tabs({"Page a"}));

  type_address(url("/b"));
  ASSERT_EQ(dlg_.tab_count(), 2);
  EXPECT_EQ(dlg_.tab_strip()->currentIndex(), 1);
  ASSERT_TRUE(wait_tabs({"Page a", "Page b"}));

  // Back on the first tab, a typed address goes into a new tab directly to its right.
  dlg_.tab_strip()->setCurrentIndex(0);
  EXPECT_EQ(address_box(), url("/a"));
  EXPECT_EQ(dlg_.current_view(), dlg_.first_view());
  type_address(url("/c"));
  EXPECT_EQ(dlg_.tab_count(), 3);
  EXPECT_EQ(dlg_.tab_strip()->currentIndex(), 1);
  // Each title reaches the tab of its own view.
  ASSERT_TRUE(wait_tabs({"Page a", "Page c", "Page b"}));
  for (int i = 0; i < 3; ++i) {
    const char* expected[] = {"/a", "/c", "/b"};
    EXPECT_EQ(dlg_.view_at(i)->stored_address().toStdString(), url(expected[i])) << i;
    EXPECT_EQ(dlg_.view_at(i)->isVisible(), i == 1) << i;
  }

  // The address box follows the page: a link followed inside it (clicked
  // with the mouse: a script's click would replace the history entry), 后退,
  // 前进; a tab shown again shows where its page went.
  type_address(url("/nav"));
  ASSERT_TRUE(wait_until([&] { return dlg_.tab_strip()->tabText(2) == QStringLiteral("Nav"); }));
  for (int tries = 0; tries < 5 && address_box() != url("/a"); ++tries) {
    click_corner();
    wait_until([&] { return address_box() == url("/a"); }, 2000);
  }
  ASSERT_TRUE(wait_until([&] { return dlg_.tab_strip()->tabText(2) == QStringLiteral("Page a"); }));
  EXPECT_EQ(address_box(), url("/a"));
  EXPECT_EQ(dlg_.current_view()->stored_address().toStdString(), url("/a"));
  dlg_.run_command(BrowserCommand::kBack);
  ASSERT_TRUE(wait_until([&] { return address_box() == url("/nav"); }));
  dlg_.run_command(BrowserCommand::kForward);
  ASSERT_TRUE(wait_until([&] { return address_box() == url("/a"); }));
  dlg_.tab_strip()->setCurrentIndex(0);
  EXPECT_EQ(address_box(), url("/a"));
  dlg_.tab_strip()->setCurrentIndex(2);
  EXPECT_EQ(address_box(), url("/a"));
}

TEST_F(BrowserTest, TwentyTabsAtMostAndAnEmptyBoxOpensBlank) {
  type_address("");  // the blank first tab is reused
  EXPECT_EQ(dlg_.current_view()->stored_address().toStdString(), "about:blank");
  for (int i = 1; i < kMaxTabs; ++i) type_address("");
  ASSERT_EQ(dlg_.tab_count(), kMaxTabs);
  ASSERT_EQ(dlg_.tab_strip()->count(), kMaxTabs);

  // One more is refused, and the user is told why.
  CHtmlCtrl* current = dlg_.current_view();
  {
    test::ModalAnswers answers({test::ModalAnswers::press(QMessageBox::Ok)});
    type_address(url("/a"));
    ASSERT_EQ(answers.texts().size(), 1u);
    EXPECT_EQ(qs(answers.texts().front()), QString::fromUtf8(kTabLimitReached).arg(kMaxTabs));
  }
  EXPECT_EQ(dlg_.tab_count(), kMaxTabs);
  EXPECT_EQ(dlg_.current_view(), current);
  EXPECT_EQ(current->stored_address().toStdString(), "about:blank");

  // Closing a tab makes room again.
  dlg_.run_command(BrowserCommand::kCloseTab);
  EXPECT_EQ(dlg_.tab_count(), kMaxTabs - 1);
  type_address(url("/a"));
  EXPECT_EQ(dlg_.tab_count(), kMaxTabs);
  EXPECT_EQ(dlg_.current_view()->stored_address().toStdString(), url("/a"));
  EXPECT_TRUE(wait_until([&] { return server_.request_count("/a") == 1; }));
}

TEST_F(BrowserTest, ClosingTabsShowsTheLeftNeighbourOrTheNextAndTheLastOneIsReset) {
  type_address(url("/a"));
  type_address(url("/b"));
  type_address(url("/c"));
  ASSERT_TRUE(wait_tabs({"Page a", "Page b", "Page c"}));

  // The first tab: the next one takes position 0.
  dlg_.tab_strip()->setCurrentIndex(0);
  dlg_.run_command(BrowserCommand::kCloseTab);
  EXPECT_EQ(tab_texts(), (std::vector<std::string>{"Page b", "Page c"}));
  EXPECT_EQ(dlg_.tab_count(), 2);
  EXPECT_EQ(dlg_.tab_strip()->currentIndex(), 0);
  EXPECT_EQ(dlg_.current_view(), dlg_.first_view());
  EXPECT_EQ(address_box(), url("/b"));
  EXPECT_EQ(dlg_.first_view()->previous(), nullptr);

  // Any other tab: its left neighbour.
  dlg_.tab_strip()->setCurrentIndex(1);
  EXPECT_EQ(address_box(), url("/c"));
  dlg_.run_command(BrowserCommand::kCloseTab);
  EXPECT_EQ(tab_texts(), std::vector<std::string>{"Page b"});
  EXPECT_EQ(dlg_.tab_strip()->currentIndex(), 0);
  EXPECT_EQ(address_box(), url("/b"));
  EXPECT_TRUE(dlg_.current_view()->isVisible());
  EXPECT_EQ(dlg_.current_view()->next(), nullptr);

  // The only tab stays, blank, and the next address reuses it.
  CHtmlCtrl* only = dlg_.current_view();
  dlg_.run_command(BrowserCommand::kCloseTab);
  EXPECT_EQ(dlg_.tab_count(), 1);
  EXPECT_TRUE(dlg_.reuse());
  EXPECT_EQ(dlg_.current_view(), only);
  EXPECT_EQ(only->stored_address().toStdString(), "about:blank");
  EXPECT_TRUE(wait_until([&] { return only->url() == QUrl(QStringLiteral("about:blank")); }));
  EXPECT_EQ(dlg_.tab_strip()->tabText(0).toStdString(), "about:blank");
  type_address(url("/d"));
  EXPECT_EQ(dlg_.tab_count(), 1);
  EXPECT_TRUE(wait_tabs({"Page d"}));
}

TEST_F(BrowserTest, AppLinksAreNeverLoadedAndOnlyOkHidesTheWindow) {
  QSignalSpy loaded(dlg_.current_view(), &QWebEngineView::loadFinished);
  type_address(url("/links"));
  ASSERT_TRUE(loaded.wait(20000));
  ASSERT_TRUE(loaded.first().first().toBool());
  ASSERT_TRUE(wait_tabs({"Links"}));
  const QUrl links_url(qs(url("/links")));
  CHtmlCtrl* view = dlg_.current_view();
  EXPECT_TRUE(view->silent());

  struct Case {
    const char* link;
    bool hides;
  };
  for (const Case& c : {Case{"other", false}, Case{"ok", true}, Case{"upper", true}}) {
    SCOPED_TRACE(c.link);
    dlg_.show();
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    click_link(c.link);
    // The cancelled navigation ends with a failed load and nothing loaded.
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(finished.first().first().toBool());
    if (c.hides) {
      EXPECT_TRUE(wait_until([&] { return !dlg_.isVisible(); }));
    } else {
      QSignalSpy more(view, &QWebEngineView::loadFinished);
      EXPECT_FALSE(more.wait(300));
      EXPECT_TRUE(dlg_.isVisible());
    }
    EXPECT_EQ(view->url(), links_url);
    EXPECT_EQ(dlg_.tab_count(), 1);  // hidden with its tabs kept
    EXPECT_EQ(dlg_.current_view(), view);
  }
  EXPECT_EQ(server_.request_count("/links"), 1);

  // Typed into the address box, in any letter case, it is the same link.
  dlg_.show();
  type_address("App:Ok");
  EXPECT_TRUE(wait_until([&] { return !dlg_.isVisible(); }));
  EXPECT_EQ(view->url(), links_url);
}

TEST_F(BrowserTest, OpenAddressUsesTheCurrentTabAndTheCloseBoxDiscardsEveryTab) {
  type_address(url("/a"));
  type_address(url("/b"));
  dlg_.tab_strip()->setCurrentIndex(0);
  dlg_.hide();

  dlg_.OpenAddress(qs(url("/c")));
  EXPECT_TRUE(dlg_.isVisible());
  EXPECT_EQ(dlg_.tab_count(), 2);
  EXPECT_FALSE(dlg_.reuse());
  EXPECT_EQ(address_box(), url("/c"));
  ASSERT_TRUE(wait_tabs({"Page c", "Page b"}));

  // Escape hides the window with its tabs; Enter anywhere in it never closes it.
  QTest::keyClick(&dlg_, Qt::Key_Return);
  EXPECT_TRUE(dlg_.isVisible());
  QTest::keyClick(&dlg_, Qt::Key_Escape);
  EXPECT_FALSE(dlg_.isVisible());
  EXPECT_EQ(dlg_.tab_count(), 2);

  dlg_.show();
  EXPECT_TRUE(dlg_.close());
  EXPECT_FALSE(dlg_.isVisible());
  EXPECT_EQ(dlg_.tab_count(), 0);
  EXPECT_EQ(dlg_.tab_strip()->count(), 0);
  EXPECT_EQ(dlg_.first_view(), nullptr);
  EXPECT_EQ(dlg_.current_view(), nullptr);

  // Commands with no view do nothing; "在线浏览" starts again with one tab.
  dlg_.run_command(BrowserCommand::kCloseTab);
  dlg_.run_command(BrowserCommand::kBack);
  dlg_.OpenAddress(QString());
  EXPECT_EQ(dlg_.tab_count(), 1);
  EXPECT_FALSE(dlg_.reuse());
  EXPECT_EQ(address_box(), "about:blank");
  EXPECT_EQ(dlg_.current_view()->stored_address().toStdString(), "about:blank");
}

TEST_F(BrowserTest, TheEnginesOwnErrorPageSpeaksChinese) {
  // A port nothing listens on: the engine shows its own error page.
  std::string address;
  {
    test::TestServer closed;
    ASSERT_TRUE(closed.ok());
    address = closed.url("/gone");
  }
  type_address(address);
  // Answers of earlier polls may still arrive after the test: they write into
  // a text they share, never into this frame.
  auto text = std::make_shared<QString>();
  ASSERT_TRUE(wait_until([&] {
    dlg_.current_view()->page()->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                               [text](const QVariant& v) { *text = v.toString(); });
    return !text->isEmpty();
  }));
  bool han = false;
  for (const QChar c : *text) han = han || c.script() == QChar::Script_Han;
  EXPECT_TRUE(han) << text->toStdString();
}

TEST_F(BrowserTest, ToolbarNavigatesTheCurrentView) {
  std::vector<QAction*> buttons;
  for (QAction* a : dlg_.toolbar()->actions())
    if (!a->text().isEmpty()) buttons.push_back(a);
  ASSERT_EQ(buttons.size(), 6u);
  const char* texts[] = {"后退", "前进", "停止", "刷新", "主页", "下载此页"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(buttons[i]->text().toStdString(), texts[i]);
    EXPECT_EQ(buttons[i]->objectName().toInt(), i < 5 ? 1041 + i : 1047);
    EXPECT_FALSE(buttons[i]->icon().isNull());
  }

  type_address(url("/a"));
  ASSERT_TRUE(wait_tabs({"Page a"}));
  type_address(url("/b"));  // second tab
  ASSERT_TRUE(wait_tabs({"Page a", "Page b"}));
  CHtmlCtrl* view = dlg_.current_view();
  view->navigate(qs(url("/c")));
  ASSERT_TRUE(wait_tabs({"Page a", "Page c"}));
  buttons.at(0)->trigger();
  ASSERT_TRUE(wait_tabs({"Page a", "Page b"}));
  buttons.at(1)->trigger();
  ASSERT_TRUE(wait_tabs({"Page a", "Page c"}));
  const int before = server_.request_count("/c");
  buttons.at(3)->trigger();
  EXPECT_TRUE(wait_until([&] { return server_.request_count("/c") == before + 1; }));

  // "主页" opens the configured host, a bare host name, in the current tab.
  const std::string host = "127.0.0.1:" + std::to_string(server_.port()) + "/d";
  dlg_.set_home_host(qs(host));
  buttons.at(4)->trigger();
  EXPECT_EQ(address_box(), host);
  EXPECT_EQ(view->stored_address().toStdString(), host);
  EXPECT_TRUE(wait_tabs({"Page a", "Page d"}));
  EXPECT_FALSE(dlg_.reuse());
}

TEST_F(BrowserTest, DownloadThisPageHandsOnTheAddressTheTabShows) {
  QSignalSpy asked(&dlg_, &CExplorerDlg::download_requested);
  // Nothing on the web is shown yet: the user is told, nothing is handed on.
  {
    test::ModalAnswers answers({test::ModalAnswers::press(QMessageBox::Ok)});
    dlg_.run_command(BrowserCommand::kDownloadPage);
    ASSERT_EQ(answers.texts().size(), 1u);
    EXPECT_EQ(answers.texts().front(), kNotDownloadable);
  }
  EXPECT_EQ(asked.count(), 0);

  type_address(url("/links"));
  ASSERT_TRUE(wait_tabs({"Links"}));
  click_link("plain");  // the tab now shows /a
  ASSERT_TRUE(wait_tabs({"Page a"}));
  QAction* button = nullptr;
  for (QAction* a : dlg_.toolbar()->actions())
    if (a->objectName() == QStringLiteral("1047")) button = a;
  ASSERT_NE(button, nullptr);
  button->trigger();
  ASSERT_EQ(asked.count(), 1);
  EXPECT_EQ(asked.first().first().toString().toStdString(), url("/a"));
}

// The web engine's right-click menu, opened by a right click on the page.
TEST_F(BrowserTest, ContextMenuSpeaksChineseAndSavesByDownloading) {
  type_address(url("/a"));
  ASSERT_TRUE(wait_tabs({"Page a"}));
  QSignalSpy asked(&dlg_, &CExplorerDlg::download_requested);
  CHtmlCtrl* view = dlg_.current_view();
  QMenu* menu = nullptr;
  ASSERT_TRUE(wait_until([&] {
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
    return menu != nullptr;
  }));
  QStringList texts;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) texts << a->text();
  ASSERT_FALSE(texts.isEmpty());
  for (const QString& text : texts) {
    const bool han =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
    EXPECT_TRUE(han) << text.toStdString();
  }
  EXPECT_TRUE(texts.contains(QString::fromUtf8(kDownloadPageText))) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(menu->actions().contains(view->page()->action(QWebEnginePage::SavePage)));
  for (QAction* a : menu->actions())
    if (a->text() == QString::fromUtf8(kDownloadPageText)) a->trigger();
  menu->close();
  ASSERT_EQ(asked.count(), 1);
  EXPECT_EQ(asked.first().first().toString().toStdString(), url("/a"));
}

TEST_F(BrowserTest, LinksForANewWindowOpenInANewTabUntilTheLimit) {
  // A link as big as the corner of the page, clicked with the mouse (a page's
  // own script may not open windows).
  server_.serve("/targets", page("Targets", std::string(kCornerLinkStart) + "href='/b' target='_blank'>b</a>"));
  type_address(url("/targets"));
  ASSERT_TRUE(wait_tabs({"Targets"}));
  // The first click may land before the page is painted; one tab opens.
  for (int tries = 0; tries < 5 && dlg_.tab_count() == 1; ++tries) {
    click_corner();
    wait_until([&] { return dlg_.tab_count() == 2; }, 2000);
  }
  ASSERT_EQ(dlg_.tab_count(), 2);
  ASSERT_TRUE(wait_tabs({"Targets", "Page b"}));
  EXPECT_EQ(dlg_.tab_count(), 2);
  EXPECT_EQ(dlg_.tab_strip()->currentIndex(), 1);
  EXPECT_EQ(address_box(), url("/b"));

  while (dlg_.tab_count() < kMaxTabs) type_address("");
  dlg_.tab_strip()->setCurrentIndex(0);
  test::ModalAnswers answers({test::ModalAnswers::press(QMessageBox::Ok)});
  click_corner();
  ASSERT_TRUE(wait_until([&] { return answers.answered() == 1u; }));
  EXPECT_EQ(qs(answers.texts().front()), QString::fromUtf8(kTabLimitReached).arg(kMaxTabs));
  EXPECT_EQ(dlg_.tab_count(), kMaxTabs);
}

// Under Xvfb (QT_QPA_PLATFORM=xcb) with PAGEHAUL_SCREENSHOT_DIR set: the window
// with two tabs, saved as browser_two_tabs.png for a person to look at.
TEST_F(BrowserTest, ScreenshotWithTwoTabs) {
  const QString dir = qEnvironmentVariable("PAGEHAUL_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "set PAGEHAUL_SCREENSHOT_DIR and run under xvfb-run";
  server_.serve("/news",
                page("本地新闻", "<h1>网页下载测试</h1><p>第一段文字。</p><ul><li>图片</li><li>音乐</li></ul>"));
  server_.serve("/docs", page("Docs", "<h2>Second tab</h2><p>A page served on 127.0.0.1.</p>"));
  dlg_.setGeometry(40, 40, 900, 600);
  type_address(url("/news"));
  type_address(url("/docs"));
  ASSERT_TRUE(wait_tabs({"本地新闻", "Docs"}));
  dlg_.tab_strip()->setCurrentIndex(0);
  wait_until([] { return false; }, 2000);  // let the page paint
  const QPixmap shot = dlg_.screen()->grabWindow(0, 0, 0, 980, 680);
  ASSERT_TRUE(shot.save(dir + QStringLiteral("/browser_two_tabs.png")));
}

TEST(BrowserHelpers, TabTextsAreCutWithinTheByteLimitOnCharacterBoundaries) {
  const QString ascii(3000, QLatin1Char('x'));
  EXPECT_EQ(cut_to_bytes(ascii, kTabTextMaxBytes).size(), kTabTextMaxBytes);
  // 3-byte characters: 682 of them take 2046 bytes; the 683rd would pass 2047.
  const QString cjk = QString::fromUtf8("网").repeated(1000);
  const QString cut = cut_to_bytes(cjk, kTabTextMaxBytes);
  EXPECT_EQ(cut.size(), 682);
  EXPECT_EQ(cut.toUtf8().size(), 2046);
  EXPECT_EQ(cut_to_bytes(QStringLiteral("short"), kTabTextMaxBytes), QStringLiteral("short"));
}

TEST(BrowserHelpers, TypedTextsBecomeAddresses) {
  struct Case {
    const char* typed;
    const char* address;
  };
  for (const Case& c : {Case{"about:blank", "about:blank"}, Case{"APP:ok", "app:ok"},
                        Case{"www.pagehaul.example", "http://www.pagehaul.example"},
                        Case{"http://127.0.0.1:8080/x?y=1", "http://127.0.0.1:8080/x?y=1"}}) {
    EXPECT_EQ(address_url(QString::fromUtf8(c.typed)).toString().toStdString(), c.address) << c.typed;
  }
}

}  // namespace
}  // namespace pagehaul
