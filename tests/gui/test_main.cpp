// The GUI suite runs the real widgets on the offscreen platform, inside one
// QApplication for the whole run, in the program's language as the program sets
// it up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleFactory>

#include "app/program_language.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The test list is also read without the test environment (no display there).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QLocale locale = pagehaul::program_locale(QLocale::system());
  pagehaul::use_program_locale(locale);
  QApplication app(argc, argv);
  pagehaul::install_qt_translations(app, locale);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
