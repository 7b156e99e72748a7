#include "mainwindow/main_menu.h"

#include "mainwindow/command_ids.h"
#include "mainwindow/main_texts.h"
#include "mainwindow/skins.h"

namespace pagehaul {
namespace {

QAction* add_item(QMenu* menu, int command, const char* text, const CommandHandler& run, bool checkable = false) {
  QAction* action = menu->addAction(QString::fromUtf8(text));
  action->setObjectName(QString::number(command));
  action->setCheckable(checkable);
  QObject::connect(action, &QAction::triggered, menu, [run, command, action, checkable] {
    // The owner sets check marks from its own flags after the command ran.
    if (checkable) action->setChecked(!action->isChecked());
    run(command);
  });
  return action;
}

QMenu* add_popup(QMenuBar* bar, const char* title) {
  QMenu* menu = bar->addMenu(QString::fromUtf8(title));
  menu->setObjectName(QString::fromUtf8(title));
  return menu;
}

}  // namespace

QMenuBar* build_main_menu(QWidget* parent, const CommandHandler& run) {
  auto* bar = new QMenuBar(parent);
  bar->setObjectName(QStringLiteral("130"));

  QMenu* system = add_popup(bar, texts::kMenuSystem);
  add_item(system, ids::kCmdToggleFloating, texts::kToggleFloating, run, true);
  add_item(system, ids::kCmdHideMain, texts::kHideMain, run);
  system->addSeparator();
  add_item(system, ids::kCmdExit, texts::kExit, run);

  QMenu* settings = add_popup(bar, texts::kMenuSettings);
  add_item(settings, ids::kCmdSettings, texts::kParameters, run);
  add_item(settings, ids::kCmdFilterList, texts::kFilterList, run);
  QMenu* skins = settings->addMenu(QString::fromUtf8(texts::kSkinMenu));
  skins->setObjectName(QString::fromUtf8(texts::kSkinMenu));
  for (int index : kSkinMenuOrder) add_item(skins, ids::kCmdSkinFirst + index, kSkins[index].name, run);
  settings->addSeparator();
  add_item(settings, ids::kCmdAutoOpen, texts::kAutoOpen, run, true);
  add_item(settings, ids::kCmdAutoShutdown, texts::kAutoShutdown, run, true);

  QMenu* advanced = add_popup(bar, texts::kMenuAdvanced);
  add_item(advanced, ids::kCmdBatch, texts::kBatchDownload, run);
  add_item(advanced, ids::kCmdTimed, texts::kTimedDownload, run);

  QMenu* series = add_popup(bar, texts::kMenuSeries);
  add_item(series, ids::kCmdCheckUpdate, texts::kCheckUpdate, run);
  add_item(series, ids::kCmdTutorial, texts::kTutorial, run);
  series->addSeparator();
  add_item(series, ids::kCmdContact, texts::kContact, run);
  add_item(series, ids::kCmdMySite, texts::kMySite, run);
  series->addSeparator();
  add_item(series, ids::kCmdAbout, texts::kAboutSoftware, run);
  return bar;
}

QMenu* build_tray_menu(QWidget* parent, const CommandHandler& run) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("tray_menu"));
  add_item(menu, ids::kCmdHideMain, texts::kTrayShowHide, run);
  add_item(menu, ids::kCmdToggleFloating, texts::kTrayFloating, run, true);
  menu->addSeparator();
  add_item(menu, ids::kCmdOk, texts::kExit, run);
  return menu;
}

QAction* find_command(const QWidget* menus, int command) {
  const QString name = QString::number(command);
  if (auto* action = menus->findChild<QAction*>(name)) return action;
  for (QAction* a : menus->actions())
    if (a->objectName() == name) return a;
  return nullptr;
}

}  // namespace pagehaul
