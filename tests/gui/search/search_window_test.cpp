// The search window over a small saved tree, offscreen: typing finds pages as
// it goes, Enter opens the saved file in the built-in browser from disk, a
// removed file drops out, and the main window's 搜索 entries reach it.
#include "search/search_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <memory>

#include "base/save_tree.h"
#include "browser/explorer_dlg.h"
#include "browser/html_ctrl.h"
#include "gui/gui_wait.h"
#include "index/indexer.h"
#include "mainwindow/command_ids.h"
#include "mainwindow/main_menu.h"
#include "mainwindow/pagehaul_dlg.h"
#include "support/temp_dir.h"
#include "ui/true_color_toolbar.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::wait_until;

// Every SearchWindowTest works on its own copy of the sample tree, with the Indexer's database in
// a data folder beside the save root. SearchWindow takes the Indexer and a callback that returns
// the save root, so both must stay usable while the window exists. Results arrive some time after
// the typing, so the tests wait on shows() before they read rows or the status line. The last test
// needs no index: it drives the main window and counts its search_requested signals.
class SearchWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() / "save";
    fs::copy(fs::path(PAGEHAUL_TEST_DATA_DIR) / "index", root_, fs::copy_options::recursive);
    fs::create_directories(dir_.path() / "data");
    indexer_ = std::make_unique<Indexer>(search_database_path((dir_.path() / "data").string()));
    window_ = std::make_unique<SearchWindow>(*indexer_, [this] { return root_.string(); });
    window_->show_for_search();
  }

  // Typed as an input method commits Chinese text into the focused box.
  void type(const QString& text) {
    // With nothing selected, the committed text is inserted at the cursor, so a second call adds
    // to the query: "防火墙" and then " 内核" leaves "防火墙 内核".
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(window_->query_box(), &commit);
  }
  // The list changes after the typing has returned, so this polls. shows(0) tells something only
  // if rows were listed before the query changed, as an empty list meets it at once.
  bool shows(int count) {
    return wait_until([&] { return window_->results()->count() == count && !window_->query_box()->text().isEmpty(); });
  }
  QString item_text(int row) {
    auto* label = qobject_cast<QLabel*>(window_->results()->itemWidget(window_->results()->item(row)));
    return label ? label->text() : QString();
  }
  fs::path page(const char* name) const { return root_ / kBySiteFolder / "linux.example" / name; }

  // Members are destroyed in reverse order: the window before the Indexer it was given, and the
  // folder last, when neither still uses it.
  test::TempDir dir_;
  fs::path root_;
  std::unique_ptr<Indexer> indexer_;
  std::unique_ptr<SearchWindow> window_;
};

TEST_F(SearchWindowTest, TypingFindsThePageAndEnterOpensItFromDisk) {
  CExplorerDlg browser;
  QObject::connect(window_.get(), &SearchWindow::browse_requested, &browser, &CExplorerDlg::OpenAddress);
  QSignalSpy browsed(window_.get(), &SearchWindow::browse_requested);

  // The index did not exist: it is built from the save root, then the query runs.
  type(QStringLiteral("防火墙"));
  ASSERT_TRUE(shows(1)) << window_->status_line()->text().toStdString();
  EXPECT_EQ(window_->results()->item(0)->data(SearchWindow::kPathRole).toString().toStdString(),
            page("firewall.htm").string());
  const QString shown = item_text(0);
  // The label holds rich text, so the title's & is escaped here, while the browser's title below
  // has it plain.
  EXPECT_TRUE(shown.contains(QStringLiteral("配置防火墙 &amp; 端口"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("linux.example")));
  EXPECT_TRUE(shown.contains(QStringLiteral(">防火墙</span>"))) << shown.toStdString();  // marked
  EXPECT_EQ(window_->status_line()->text(), QStringLiteral("找到 1 个网页"));

  // More words narrow it; a two-character word is found as well.
  type(QStringLiteral(" 内核"));
  // No sample page holds both words, so the row found before must go.
  ASSERT_TRUE(shows(0));
  window_->query_box()->clear();
  type(QStringLiteral("内核"));
  ASSERT_TRUE(shows(1));
  window_->query_box()->clear();
  QTest::keyClicks(window_->query_box(), QStringLiteral("iptables"));
  ASSERT_TRUE(shows(1));

  // No row was selected first; Return in the box opens the single result.
  QTest::keyClick(window_->query_box(), Qt::Key_Return);
  ASSERT_EQ(browsed.size(), 1);
  const QString opened = browsed.at(0).at(0).toString();
  EXPECT_EQ(opened, QUrl::fromLocalFile(QString::fromStdString(page("firewall.htm").string())).toString());
  // The built-in browser shows the saved copy, read from disk.
  ASSERT_TRUE(wait_until([&] {
    return browser.current_view() && browser.current_view()->title() == QStringLiteral("配置防火墙 & 端口");
  }));
  EXPECT_TRUE(browser.isVisible());
}

TEST_F(SearchWindowTest, ARemovedFileLeavesTheListAndTheIndex) {
  type(QStringLiteral("软件包"));
  ASSERT_TRUE(shows(1));
  QSignalSpy browsed(window_.get(), &SearchWindow::browse_requested);
  fs::remove(page("packages.htm"));
  QListWidget* list = window_->results();
  // visualItemRect() answers in viewport coordinates, so the mouse events go to the viewport and
  // not to the list itself. The point is taken while the row still exists.
  const QPoint at = list->visualItemRect(list->item(0)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(browsed.size(), 0);
  EXPECT_TRUE(wait_until([&] { return window_->results()->count() == 0; }));
  EXPECT_TRUE(window_->status_line()->text().startsWith(QStringLiteral("这个网页的文件已不存在")));
  // Lets the Indexer finish the removal before a second reader opens the same database; otherwise
  // the count could still include the page.
  indexer_->wait_idle();
  SearchIndex index;
  ASSERT_TRUE(index.open(indexer_->database_path()).ok());
  EXPECT_EQ(index.page_count(), 3);
}

TEST_F(SearchWindowTest, ADamagedIndexIsRebuiltAndTheQueryAnswered) {
  type(QStringLiteral("防火墙"));
  ASSERT_TRUE(shows(1));
  // The window goes first because it was built on the Indexer, and the Indexer goes before its
  // database file is overwritten.
  window_.reset();
  indexer_.reset();
  test::write_file(search_database_path((dir_.path() / "data").string()), std::string(9000, 'z'));
  indexer_ = std::make_unique<Indexer>(search_database_path((dir_.path() / "data").string()));
  window_ = std::make_unique<SearchWindow>(*indexer_, [this] { return root_.string(); });
  window_->show_for_search();
  type(QStringLiteral("软件包"));
  ASSERT_TRUE(shows(1)) << window_->status_line()->text().toStdString();
}

TEST(MainWindowSearch, MenuToolbarAndCtrlFAskForTheSearchWindow) {
  test::TempDir dir;
  Context context(test::sandbox_paths(dir.path()));
  CPagehaulDlg dialog(
      context, [] {}, [](const QUrl&) {});
  dialog.OnInitDialog();
  QSignalSpy asked(&dialog, &CPagehaulDlg::search_requested);
  QAction* item = find_command(dialog.main_menu(), ids::Command::kSearch);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QStringLiteral("搜索"));
  item->trigger();
  QAction* button = dialog.toolbar()->findChild<QAction*>(ids::object_name(ids::Command::kSearch));
  // findChild() sees just QObject children, while actions() also lists actions that were added to
  // the toolbar but belong to another parent.
  if (!button)
    for (QAction* a : dialog.toolbar()->actions())
      if (a->objectName() == ids::object_name(ids::Command::kSearch)) button = a;
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("搜索"));
  button->trigger();
  dialog.show();
  // The shortcut is matched against the active window, so the dialog is made active before Ctrl+F
  // is sent.
  QApplication::setActiveWindow(&dialog);
  QTest::keyClick(&dialog, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(asked.size(), 3);
}

}  // namespace
}  // namespace pagehaul
