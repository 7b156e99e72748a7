// The desktop program: one copy per user, the main window for as long as it runs.
#include <memory>

#include <QApplication>
#include <QDBusConnection>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>

#include "app/auxiliary_windows.h"
#include "app/desktop_opener.h"
#include "app/power_off.h"
#include "app/program_language.h"
#include "app/single_instance.h"
#include "app/window_wiring.h"
#include "control/context.h"
#include "control/index_feeder.h"
#include "control/session_controller.h"
#include "index/indexer.h"
#include "mainwindow/gui_window_port.h"
#include "mainwindow/pagehaul_dlg.h"
#include "settings/program_paths.h"
#include "ui/pictures.h"

int main(int argc, char** argv) {
  // Chinese throughout, Qt's own texts and the web engine's pages included.
  const QLocale locale = pagehaul::program_locale(QLocale::system());
  pagehaul::use_program_locale(locale);
  QApplication app(argc, argv);
  pagehaul::install_qt_translations(app, locale);
  QApplication::setApplicationName(QStringLiteral("pagehaul"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setWindowIcon(pagehaul::program_icon());
  // Hiding the main window into the tray must not end the program; it ends with the dialog.
  QApplication::setQuitOnLastWindowClosed(false);

  // `pagehaul URL` (and the .desktop file's %U): the address is downloaded,
  // by the copy that runs already if there is one.
  const QStringList addresses = pagehaul::SingleInstance::addresses_of(QCoreApplication::arguments());
  pagehaul::SingleInstance instance(pagehaul::SingleInstance::default_name());
  if (instance.hand_over_to_running_copy(addresses)) return 0;

  pagehaul::Context context(pagehaul::init_program_paths());
  // The browser (hidden) and the floating window exist before the main dialog,
  // which ends them when it ends.
  pagehaul::AuxiliaryWindows auxiliary(context);
  // The index's one writer; it outlives the dialog, whose search window reads it.
  pagehaul::Indexer indexer(
      context.paths.data_folder.empty() ? std::string() : pagehaul::search_database_path(context.paths.data_folder));
  pagehaul::DesktopOpener opener;
  // Made on the dialog's port, and outlives the dialog: the dialog's end stops
  // the engine through it.
  std::unique_ptr<pagehaul::SessionController> controller;
  // Power-off after a download: a 30 s countdown the user can cancel, or why it cannot be done here.
  QWidget* power_off_owner = nullptr;
  auto power_off = [&power_off_owner] {
    pagehaul::power_off_after_countdown(
        power_off_owner, [] { return pagehaul::logind_unavailable_reason(QDBusConnection::systemBus()); },
        pagehaul::logind_power_off);
  };
  pagehaul::CPagehaulDlg dialog(context, power_off, [&opener](const QUrl& url) { opener.open(url); });
  power_off_owner = &dialog;
  dialog.set_power_off_check([] {
    const QString reason = pagehaul::logind_unavailable_reason(QDBusConnection::systemBus());
    return reason.isEmpty() ? reason : QString::fromUtf8(pagehaul::kPowerOffImpossible).arg(reason);
  });
  controller = std::make_unique<pagehaul::SessionController>(context, dialog.port());
  pagehaul::IndexFeeder index_feeder(indexer);
  controller->add_observer(index_feeder);
  pagehaul::connect_main_window(context, *controller, dialog);
  pagehaul::connect_session_hooks(context, *controller, dialog);
  pagehaul::connect_auxiliary_windows(auxiliary, *controller, dialog);
  pagehaul::connect_desktop_opener(opener, dialog);
  pagehaul::connect_search_window(context, indexer, auxiliary, opener, dialog);
  dialog.OnInitDialog();
  // One session at a time: of several addresses, the first is downloaded.
  instance.listen([&dialog](const QStringList& given) {
    dialog.bring_forward();
    if (!given.isEmpty()) dialog.download_address(given.front());
  });

  QObject::connect(&dialog, &QDialog::finished, &app, [](int) { QCoreApplication::exit(0); });
  dialog.show();
  // Once the window shows: a crawl the last run left unfinished is offered.
  QTimer::singleShot(0, &dialog, [&dialog, addresses] {
    dialog.offer_pending_crawl();
    if (!addresses.isEmpty()) dialog.download_address(addresses.front());
  });
  const int status = app.exec();
  // No session outlives the observers made here.
  controller->shutdown();
  return status;
}
