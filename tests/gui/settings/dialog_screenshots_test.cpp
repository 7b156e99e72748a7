// Pictures of the three dialogs for a person to look at, not a check: written
// only when PAGEHAUL_SCREENSHOT_DIR names a folder (scripts/dialog_screenshots.sh
// runs this under Xvfb with the real fonts).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <QFileDialog>

#include "control/context.h"
#include "mainwindow/gui_window_port.h"
#include "mainwindow/pagehaul_dlg.h"
#include "settings/dialog_support.h"
#include "settings/filter_dlg.h"
#include "settings/list_dlg.h"
#include "settings/list_edit/list_ctrl_edit.h"
#include "settings/list_edit/super_list_ctrl.h"
#include "settings/setting_dlg.h"
#include "settings/settings_store.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

void save_picture(QWidget& dialog, const std::string& folder, const char* name) {
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::qWait(200);  // let the window manager-free display paint once
  const std::string path = folder + "/" + name;
  EXPECT_TRUE(dialog.grab().save(QString::fromStdString(path))) << path;
}

TEST(DialogScreenshots, SaveEachDialog) {
  const char* folder = std::getenv("PAGEHAUL_SCREENSHOT_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "PAGEHAUL_SCREENSHOT_DIR not set";
  std::filesystem::create_directories(folder);
  test::TempDir dir;
  Context ctx(test::sandbox_paths(dir.path()));

  SettingsRecord record = default_settings_record();
  record.set_byte(SettingsRecord::kThreadCount, 4);
  record.set_size_value(SettingsRecord::kPictureMin, 10);
  record.set_size_value(SettingsRecord::kPictureMax, 500);
  std::memcpy(record.bytes.data() + SettingsRecord::kSaveRoot, "/home/user/下载", 18);
  save_settings(ctx, record);
  CSettingDlg settings(ctx);
  save_picture(settings, folder, "settings_dialog.png");

  test::write_file(ctx.paths.blocked_list_file,
                   "11ads\x03"
                   "tracker\x03"
                   "广告\x03");
  test::write_file(ctx.paths.allowed_list_file, "00news\x03");
  CFilterDlg filter(ctx);
  save_picture(filter, folder, "filter_dialog.png");

  CListDlg batch(ctx, ListDialogMode::kBatch);
  batch.list()->setRowCount(0);
  for (int i = 1; i <= 4; ++i) batch.list()->append_row(i, QStringLiteral("http://example.com/page%1.html").arg(i));
  batch.list()->append_row(5, QStringLiteral("http://www."));
  batch.list()->selectRow(1);
  save_picture(batch, folder, "list_dialog_batch.png");
  CListCtrlEditBase::post_begin_edit(batch.editor(), 4, CSuperListCtrl::kAddressColumn);
  QCoreApplication::processEvents();
  save_picture(batch, folder, "list_dialog_editing.png");

  CListDlg timed(ctx, ListDialogMode::kTimed);
  save_picture(timed, folder, "list_dialog_timed.png");

  // The last of 1000 rows, its number whole, with the editor open on it.
  CListDlg full(ctx, ListDialogMode::kBatch);
  full.list()->setRowCount(0);
  for (int i = 1; i <= CSuperListCtrl::kMaxRows; ++i)
    full.list()->append_row(i, QStringLiteral("http://example.com/page%1.html").arg(i));
  full.list()->scrollToBottom();
  full.show();
  CListCtrlEditBase::post_begin_edit(full.editor(), CSuperListCtrl::kMaxRows - 1, CSuperListCtrl::kAddressColumn);
  QCoreApplication::processEvents();
  save_picture(full, folder, "list_dialog_row_1000.png");
}

TEST(DialogScreenshots, SaveAsFileDialogAndTimedRunStatus) {
  const char* folder = std::getenv("PAGEHAUL_SCREENSHOT_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "PAGEHAUL_SCREENSHOT_DIR not set";
  std::filesystem::create_directories(folder);
  test::TempDir dir;
  Context ctx(test::sandbox_paths(dir.path()));

  // Qt's own file dialog, as the list dialogs' export opens it.
  QFileDialog save_as(nullptr, QString::fromUtf8("导出"), QString::fromStdString(dir.path().string()),
                      QString::fromUtf8("文本文件 (*.txt)"));
  save_as.setOption(QFileDialog::DontUseNativeDialog);
  save_as.setAcceptMode(QFileDialog::AcceptSave);
  save_as.resize(640, 420);
  save_picture(save_as, folder, "file_dialog_save_as.png");

  // The main window during a timed run: the count in part 0, the countdown in part 1.
  CPagehaulDlg main(
      ctx, [] {}, [](const QUrl&) {});
  main.OnInitDialog();
  main.port().set_status_text(0, "定时下载还剩：12次");
  main.port().set_status_text(1, "下次下载还有：0小时9分钟58秒");
  save_picture(main, folder, "main_timed_run_status.png");
}

// The screen while a modal box is open over its dialog.
void save_screen_under_modal(const std::string& folder, const char* name, const std::function<void()>& open) {
  QTimer::singleShot(600, [folder, name] {
    QWidget* modal = QApplication::activeModalWidget();
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(path))) << path;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::Ok)->click();
  });
  open();
}

TEST(DialogScreenshots, SettingsSizeMessageAndProgressInTheStatusBar) {
  const char* folder = std::getenv("PAGEHAUL_SCREENSHOT_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "PAGEHAUL_SCREENSHOT_DIR not set";
  std::filesystem::create_directories(folder);
  test::TempDir dir;
  Context ctx(test::sandbox_paths(dir.path()));

  // 2000 typed into a field that holds 1..999: 保存 names it.
  CSettingDlg settings(ctx);
  settings.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
  control<QCheckBox>(&settings, CSettingDlg::kLimit)->click();
  auto* field = control<QLineEdit>(&settings, CSettingDlg::kPictureMax);
  field->clear();
  QTest::keyClicks(field, QStringLiteral("2000"));
  save_screen_under_modal(folder, "settings_size_message.png", [&] { settings.accept(); });
  settings.reject();

  // The status bar and the tray's tip as a session's progress shows in them.
  CPagehaulDlg main(
      ctx, [] {}, [](const QUrl&) {});
  main.OnInitDialog();
  main.show_session_start();
  main.show_progress({12, 34, 56, 2, 3 * 1024 * 1024 + 200 * 1024});
  save_picture(main, folder, "main_progress_status.png");
}

}  // namespace
}  // namespace pagehaul
