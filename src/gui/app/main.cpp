// The desktop program: one copy per user, the main window for as long as it runs.
#include <QApplication>
#include <QDesktopServices>
#include <QStyleFactory>
#include <QUrl>

#include "app/app_paths.h"
#include "app/auxiliary_windows.h"
#include "app/power_off.h"
#include "app/single_instance.h"
#include "context.h"
#include "control/session_controller.h"
#include "mainwindow/command_ids.h"
#include "mainwindow/pagehaul_dlg.h"
#include "settings/history.h"
#include "settings/settings_store.h"
#include "ui/pictures.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pagehaul"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setWindowIcon(pagehaul::program_icon());
  // Hiding the main window into the tray must not end the program; it ends with the dialog.
  QApplication::setQuitOnLastWindowClosed(false);

  pagehaul::SingleInstance instance(pagehaul::SingleInstance::default_name());
  if (instance.hand_over_to_running_copy()) return 0;

  pagehaul::Context context(
      pagehaul::desktop_program_paths(QCoreApplication::applicationDirPath().toStdString()));
  // The browser (hidden) and the floating window exist before the main dialog,
  // which ends them when it is destroyed.
  pagehaul::AuxiliaryWindows auxiliary(context);
  pagehaul::CPagehaulDlg dialog(context, pagehaul::logind_power_off,
                                [](const QUrl& url) { QDesktopServices::openUrl(url); });
  pagehaul::SessionController controller(context, dialog.port());

  pagehaul::CPagehaulDlg::Hooks hooks;
  hooks.command_sink = [&controller](int command) {
    switch (command) {
      case pagehaul::ids::kCmdStart: controller.start_command(); break;
      case pagehaul::ids::kCmdStop: controller.stop_command(); break;
      case pagehaul::ids::kCmdViewResult: controller.open_result_folder(); break;
      case pagehaul::ids::kCmdCheckUpdate: controller.check_for_update(); break;
      default: break;
    }
  };
  dialog.port().set_timer_handler([&controller](int id) { controller.on_timer(id); });
  hooks.list_history = [&] { pagehaul::list_history(context, dialog.port()); };
  hooks.load_window_state = [&] { pagehaul::load_window_state(context, dialog.port()); };
  hooks.save_window_state = [&] { pagehaul::save_window_state(context, dialog.port()); };
  hooks.stop_engine = [&controller] { controller.shutdown(); };
  auxiliary.attach(dialog, hooks, &controller);
  dialog.set_hooks(std::move(hooks));
  dialog.OnInitDialog();
  instance.listen([&dialog] { dialog.bring_forward(); });

  QObject::connect(&dialog, &QDialog::finished, &app, [](int) { QCoreApplication::exit(0); });
  dialog.show();
  return app.exec();
}
