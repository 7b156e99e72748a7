#pragma once
// The program speaks Chinese throughout, and so must Qt's own texts (file
// dialogs, the standard edit menus, button boxes) and the built-in browser's
// own pages (its error pages). GUI thread, at start-up.
#include <QLocale>
#include <QString>

class QCoreApplication;

namespace pagehaul {

// The program's locale: the system's when it is a Chinese one (zh_TW keeps its
// script), zh_CN otherwise.
QLocale program_locale(const QLocale& system);

// Before the QApplication exists: makes the locale the default one, which the
// web engine reads for the language of its own pages and of Accept-Language.
void use_program_locale(const QLocale& locale);

// Loads Qt's own translations for the locale from Qt's translation folder
// (Debian: qt6-translations-l10n). False when they are not installed.
bool install_qt_translations(QCoreApplication& app, const QLocale& locale);

// The web engine's name for the locale ("zh-CN").
QString web_language(const QLocale& locale);

}  // namespace pagehaul
