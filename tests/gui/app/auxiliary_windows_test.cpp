// Start-up's two auxiliary windows joined to a real main window (offscreen): where
// they appear, how the main window's commands and port reach them, and that the
// main window's end ends them and still saves the floating window's place.
#include "app/auxiliary_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTabBar>
#include <filesystem>
#include <memory>

#include "app/window_wiring.h"
#include "browser/explorer_dlg.h"
#include "browser/html_ctrl.h"
#include "control/context.h"
#include "control/session_controller.h"
#include "floating/suspend_dlg.h"
#include "gui/gui_wait.h"
#include "mainwindow/command_ids.h"
#include "mainwindow/gui_window_port.h"
#include "mainwindow/pagehaul_dlg.h"
#include "settings/settings_form.h"
#include "settings/settings_store.h"
#include "support/session_harness.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

TEST(AuxiliaryWindows, StartUpPlacesThemTheMainWindowReachesThemAndItsEndEndsThem) {
  test::TempDir dir;
  Context ctx(test::sandbox_paths(dir.path()));
  AuxiliaryWindows aux(ctx);
  ASSERT_NE(aux.browser(), nullptr);
  ASSERT_NE(aux.floating(), nullptr);
  EXPECT_FALSE(aux.browser()->isVisible());
  EXPECT_EQ(aux.browser()->tab_count(), 1);
  EXPECT_TRUE(aux.floating()->isVisible());
  const int screen_width = QGuiApplication::primaryScreen()->geometry().width();
  EXPECT_EQ(aux.floating()->pos(), QPoint(screen_width - 720, 420));
  EXPECT_EQ(aux.floating()->size(), QSize(108, 28));

  auto dialog = std::make_unique<CPagehaulDlg>(
      ctx, [] {}, [](const QUrl&) {});
  SessionController controller(ctx, dialog->port());
  connect_auxiliary_windows(aux, controller, *dialog);
  dialog->OnInitDialog();
  dialog->show();

  // "在线浏览" shows the typed address in the browser's current tab.
  dialog->set_address_text("http://127.0.0.1:9/x");
  dialog->run_command(ids::Command::kBrowse);
  EXPECT_TRUE(aux.browser()->isVisible());
  EXPECT_EQ(aux.browser()->current_view()->stored_address().toStdString(), "http://127.0.0.1:9/x");

  // The core moves and reads the floating window through the main window's port.
  dialog->port().move_floating_window(300, 200);
  EXPECT_EQ(aux.floating()->pos(), QPoint(300, 200));
  const WindowRect rect = dialog->port().floating_window_rect();
  EXPECT_EQ(rect.left, 300);
  EXPECT_EQ(rect.top, 200);

  // The floating window's "隐藏悬浮窗" runs the main window's 40008: hidden, and
  // the flag of the window-state record follows.
  aux.floating()->run_menu_command(ids::Command::kToggleFloating);
  EXPECT_FALSE(aux.floating()->isVisible());
  EXPECT_EQ(ctx.window_state.byte(WindowStateRecord::kFloatingShown), 0);
  dialog->run_command(ids::Command::kToggleFloating);
  EXPECT_TRUE(aux.floating()->isVisible());

  // The main window's end ends both windows; the saved state keeps the floating
  // window's last place.
  dialog.reset();
  EXPECT_EQ(aux.browser(), nullptr);
  EXPECT_EQ(aux.floating(), nullptr);
  const std::string saved = test::read_file(ctx.paths.window_state_file);
  ASSERT_EQ(saved.size(), kWindowStateSize);
  WindowStateRecord record;
  std::copy(saved.begin(), saved.end(), record.bytes.begin());
  EXPECT_EQ(record.int32(WindowStateRecord::kFloatingLeft), 300);
  EXPECT_EQ(record.int32(WindowStateRecord::kFloatingTop), 200);
  EXPECT_EQ(record.byte(WindowStateRecord::kFloatingShown), 1);
}

// The browser's "下载此页" goes the main window's own road: its address box,
// its 开始, its kinds and depth; the session downloads the page shown.
TEST(AuxiliaryWindows, DownloadThisPageStartsTheMainWindowsDownloadOfThePageShown) {
  test::TempDir dir;
  Context ctx(test::sandbox_paths(dir.path()), test::fast_timings());
  std::filesystem::create_directories(dir.path() / "save");
  SettingsForm form;
  form.save_root = (dir.path() / "save").string();
  SettingsRecord record = default_settings_record();
  store_form(form, record);
  save_settings(ctx, record);
  test::TestServer server;
  server.serve("/shown.html", "<html><head><title>Shown</title></head><body>shown</body></html>");

  AuxiliaryWindows aux(ctx);
  auto dialog = std::make_unique<CPagehaulDlg>(
      ctx, [] {}, [](const QUrl&) {});
  SessionController controller(ctx, dialog->port());
  connect_main_window(ctx, controller, *dialog);
  connect_session_hooks(ctx, controller, *dialog);
  connect_auxiliary_windows(aux, controller, *dialog);
  dialog->OnInitDialog();
  dialog->show();

  // The main window's address box holds another address; the page is shown
  // in the browser's second tab, typed into its address box.
  server.serve("/other.html", "<html><head><title>Other</title></head><body>other</body></html>");
  dialog->set_address_text(server.url("/other.html"));
  dialog->run_command(ids::Command::kBrowse);
  ASSERT_TRUE(test::wait_until([&] { return aux.browser()->tab_strip()->tabText(0) == QStringLiteral("Other"); }));
  const std::string shown = server.url("/shown.html");
  aux.browser()->address_box()->setEditText(QString::fromStdString(shown));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(aux.browser()->address_box(), &enter);
  ASSERT_TRUE(test::wait_until([&] { return aux.browser()->tab_strip()->tabText(1) == QStringLiteral("Shown"); }));
  const int fetched = server.request_count("/shown.html");
  aux.browser()->run_command(BrowserCommand::kDownloadPage);
  ASSERT_TRUE(test::wait_until([&] { return controller.sessions_begun() == 1 && !controller.running(); }));
  EXPECT_EQ(dialog->address_text(), shown);
  EXPECT_EQ(server.request_count("/shown.html"), fetched + 1);
  EXPECT_EQ(controller.last_outcome().pages_saved, 1);
  dialog.reset();
}

}  // namespace
}  // namespace pagehaul
