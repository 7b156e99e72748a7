// The tutorial shipped with the program: where it is found, that the one built
// beside the program is whole, and that "教程" shows it in the built-in browser.
#include "help/tutorial.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "gui/dialog_fixture.h"
#include "mainwindow/command_ids.h"
#include "support/temp_dir.h"

namespace pagehaul::test {
namespace {

QString qs(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Makes a placeholder page, creating the missing folders first because QFile::open does not. A
// failed ASSERT_TRUE leaves this helper alone, and the calling test goes on.
void write(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<html></html>");
}

TEST(Tutorial, FoundBesideAnInstalledOrABuiltProgram) {
  TempDir dir;
  const QString root = qs(dir.path());
  const QString name = QString::fromUtf8(kTutorialFile);
  // Nothing has been written yet, and a failed lookup gives an empty string.
  EXPECT_EQ(find_tutorial(root + QStringLiteral("/usr/bin")), QString());
  write(root + QStringLiteral("/usr/share/pagehaul/tutorial/") + name);
  EXPECT_EQ(find_tutorial(root + QStringLiteral("/usr/bin")),
            QFileInfo(root + QStringLiteral("/usr/share/pagehaul/tutorial/") + name).canonicalFilePath());
  write(root + QStringLiteral("/build/tutorial/") + name);
  // The installed copy still exists under root, so this also shows that a search from /build picks
  // the copy in its own tutorial folder. Expected paths are canonical, since a temporary folder
  // may be reached through a symbolic link.
  EXPECT_EQ(find_tutorial(root + QStringLiteral("/build")),
            QFileInfo(root + QStringLiteral("/build/tutorial/") + name).canonicalFilePath());
}

TEST(Tutorial, TheBuiltTutorialIsChineseAndEveryPictureIsThere) {
  const QString tutorial = find_tutorial(QStringLiteral(PAGEHAUL_GUI_BUILD_DIR));
  ASSERT_FALSE(tutorial.isEmpty());
  QFile file(tutorial);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(html.contains(QString::fromUtf8("蓝莓枝网页下载器")));
  int pictures = 0;
  // [^>]* keeps a match inside one img tag, and the group captures the value of src up to its
  // closing quote.
  const QRegularExpression src(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
  for (auto it = src.globalMatch(html); it.hasNext();) {
    const QString picture = it.next().captured(1);
    // The src values are taken relative to the folder of the page.
    EXPECT_TRUE(QFileInfo(QFileInfo(tutorial).dir().filePath(picture)).isFile()) << picture.toStdString();
    ++pictures;
  }
  // With no match the loop would check nothing and still pass.
  EXPECT_GE(pictures, 1);
}

class TutorialCommand : public DialogFixture {
 protected:
  // Skips the fixture's own set-up, so the test can place the tutorial and set program_folder
  // before it calls make_dialog.
  void SetUp() override {}
};

TEST_F(TutorialCommand, ShowsTheTutorialInTheBuiltInBrowser) {
  write(qs(dir.path() / "program" / "tutorial") + QStringLiteral("/") + QString::fromUtf8(kTutorialFile));
  context.paths.program_folder = (dir.path() / "program").string();
  QStringList browsed;
  make_dialog([&](CPagehaulDlg& window) {
    QObject::connect(&window, &CPagehaulDlg::browse_requested, &window,
                     [&](const QString& address) { browsed << address; });
  });
  dialog->run_command(ids::Command::kTutorial);
  ASSERT_EQ(browsed.size(), 1);
  const QUrl shown(browsed[0]);
  EXPECT_TRUE(shown.isLocalFile());
  EXPECT_EQ(shown.toLocalFile(), find_tutorial(qs(dir.path() / "program")));
  // The page went out through browse_requested, not through the action that opens addresses
  // outside the program.
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace pagehaul::test
