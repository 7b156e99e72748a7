// The desktop program: one copy per user, the main window for as long as it runs.
#include <memory>

#include <QApplication>
#include <QDesktopServices>
#include <QStyleFactory>
#include <QUrl>

#include "app/auxiliary_windows.h"
#include "app/power_off.h"
#include "app/session_hooks.h"
#include "app/single_instance.h"
#include "context.h"
#include "control/program_paths.h"
#include "control/session_controller.h"
#include "mainwindow/pagehaul_dlg.h"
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

  pagehaul::Context context(pagehaul::init_program_paths());
  // The browser (hidden) and the floating window exist before the main dialog,
  // which ends them when it is destroyed.
  pagehaul::AuxiliaryWindows auxiliary(context);
  // Outlives the dialog: the dialog's destruction stops the engine through it.
  std::unique_ptr<pagehaul::SessionController> controller;
  pagehaul::CPagehaulDlg dialog(context, pagehaul::logind_power_off,
                                [](const QUrl& url) { QDesktopServices::openUrl(url); });
  controller = std::make_unique<pagehaul::SessionController>(context, dialog.port());
  dialog.port().set_timer_handler([&controller](int id) { controller->on_timer(id); });
  pagehaul::CPagehaulDlg::Hooks hooks = pagehaul::session_hooks(context, *controller, dialog);
  auxiliary.attach(dialog, hooks, controller.get());
  dialog.set_hooks(std::move(hooks));
  dialog.set_session_controller(controller.get());
  dialog.OnInitDialog();
  instance.listen([&dialog] { dialog.bring_forward(); });

  QObject::connect(&dialog, &QDialog::finished, &app, [](int) { QCoreApplication::exit(0); });
  dialog.show();
  return app.exec();
}
