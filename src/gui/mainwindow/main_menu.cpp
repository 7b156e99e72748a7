/*
 * Builds the menu bar and the tray menu from one kind of item: an action named after its command
 * number that passes the command to the owner's handler. The same number is how find_command()
 * later finds the action, for example to set its check mark. Check marks follow the owner's state
 * and not the click, so the owner must set them after a command changes that state. Some commands
 * appear in both menus, so a lookup has to be made in each menu separately.
 */
#include "mainwindow/main_menu.h"

#include "mainwindow/command_ids.h"
#include "mainwindow/main_texts.h"
#include "mainwindow/skins.h"
#include "search/search_texts.h"

namespace pagehaul {
namespace {

QAction* add_item(QMenu* menu, ids::Command command, const char* text, const CommandHandler& run,
                  bool checkable = false) {
  QAction* action = menu->addAction(QString::fromUtf8(text));
  action->setObjectName(ids::object_name(command));
  action->setCheckable(checkable);
  // The handler is captured by copy, so the caller's object need not outlive the build. With menu
  // as the context object, the connection ends when the menu is destroyed.
  QObject::connect(action, &QAction::triggered, menu, [run, command, action, checkable] {
    // The owner sets check marks from its own flags after the command ran.
    if (checkable) action->setChecked(!action->isChecked());
    run(command);
  });
  return action;
}

// The title with its Alt key; the object name is the title alone.
QMenu* add_popup(QMenuBar* bar, const char* title, const char* alt_key) {
  QMenu* menu = bar->addMenu(QString::fromUtf8(title) + QString::fromUtf8(alt_key));
  menu->setObjectName(QString::fromUtf8(title));
  return menu;
}

}  // namespace

QMenuBar* build_main_menu(QWidget* parent, const CommandHandler& run) {
  auto* bar = new QMenuBar(parent);
  bar->setObjectName(QStringLiteral("130"));

  QMenu* system = add_popup(bar, texts::kMenuSystem, texts::kMenuSystemKey);
  add_item(system, ids::Command::kToggleFloating, texts::kToggleFloating, run, true);
  add_item(system, ids::Command::kHideMain, texts::kHideMain, run);
  system->addSeparator();
  add_item(system, ids::Command::kExit, texts::kExit, run);

  QMenu* settings = add_popup(bar, texts::kMenuSettings, texts::kMenuSettingsKey);
  add_item(settings, ids::Command::kSettings, texts::kParameters, run);
  add_item(settings, ids::Command::kFilterList, texts::kFilterList, run);
  QMenu* skins = settings->addMenu(QString::fromUtf8(texts::kSkinMenu));
  skins->setObjectName(QString::fromUtf8(texts::kSkinMenu));
  // The table sets only the position in the menu; id and name both follow the skin index. Index 3
  // gives command 40011 + 3 = 40014 wherever it is listed.
  for (int index : kSkinMenuOrder) add_item(skins, ids::skin_command(index), kSkins[index].name, run);
  settings->addSeparator();
  add_item(settings, ids::Command::kAutoOpen, texts::kAutoOpen, run, true);
  add_item(settings, ids::Command::kAutoShutdown, texts::kAutoShutdown, run, true);

  QMenu* advanced = add_popup(bar, texts::kMenuAdvanced, texts::kMenuAdvancedKey);
  add_item(advanced, ids::Command::kBatch, texts::kBatchDownload, run);
  add_item(advanced, ids::Command::kTimed, texts::kTimedDownload, run);
  add_item(advanced, ids::Command::kSearch, texts::kSearchCommand, run);

  QMenu* series = add_popup(bar, texts::kMenuSeries, texts::kMenuSeriesKey);
  add_item(series, ids::Command::kCheckUpdate, texts::kCheckUpdate, run);
  add_item(series, ids::Command::kTutorial, texts::kTutorial, run);
  series->addSeparator();
  add_item(series, ids::Command::kContact, texts::kContact, run);
  add_item(series, ids::Command::kMySite, texts::kMySite, run);
  series->addSeparator();
  add_item(series, ids::Command::kAbout, texts::kAboutSoftware, run);
  return bar;
}

QMenu* build_tray_menu(QWidget* parent, const CommandHandler& run) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("tray_menu"));
  add_item(menu, ids::Command::kHideMain, texts::kTrayShowHide, run);
  add_item(menu, ids::Command::kToggleFloating, texts::kTrayFloating, run, true);
  menu->addSeparator();
  // Sends kOk where the menu bar's item with the same text sends kExit: the dialog ends as
  // accepted here and as rejected there.
  add_item(menu, ids::Command::kOk, texts::kExit, run);
  return menu;
}

QAction* find_command(const QWidget* menus, ids::Command command) {
  const QString name = ids::object_name(command);
  // Searches all descendants, so items in submenus are found from the bar.
  if (auto* action = menus->findChild<QAction*>(name)) return action;
  // Catches actions that are attached to the widget but are not its children.
  for (QAction* a : menus->actions())
    if (a->objectName() == name) return a;
  return nullptr;
}

}  // namespace pagehaul
