#include "app/program_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace pagehaul {

QLocale program_locale(const QLocale& system) {
  if (system.language() == QLocale::Chinese) return system;
  return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
}

QString web_language(const QLocale& locale) {
  // The web engine's locale files are named zh-CN, zh-TW.
  return locale.territory() == QLocale::AnyTerritory ? locale.bcp47Name()
                                                     : QLocale::languageToCode(locale.language()) + QLatin1Char('-') +
                                                           QLocale::territoryToCode(locale.territory());
}

void use_program_locale(const QLocale& locale) {
  QLocale::setDefault(locale);
  // The web engine takes its language from its command line when one is given
  // there; the program's own choice is added unless the user set one.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--lang=")) {
    if (!flags.isEmpty()) flags += ' ';
    flags += "--lang=" + web_language(locale).toLatin1();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  }
}

namespace {

bool install_catalogue(QCoreApplication& app, const QLocale& locale, const QString& name) {
  auto* translator = new QTranslator(&app);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(locale, name, QStringLiteral("_"), folder)) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace

bool install_qt_translations(QCoreApplication& app, const QLocale& locale) {
  // "qt" is Qt's catalogue of catalogues (qtbase: dialogs, menus, buttons); it
  // leaves out the web engine, whose right-click menus have a catalogue of
  // their own (qt6-translations-l10n ships both).
  const bool qt = install_catalogue(app, locale, QStringLiteral("qt"));
  const bool web = install_catalogue(app, locale, QStringLiteral("qtwebengine"));
  return qt && web;
}

}  // namespace pagehaul
