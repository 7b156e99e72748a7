// Qt's own texts and the built-in browser's own pages speak the program's
// language. The suite's main sets the language up as the program's main does.
#include "app/program_language.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <memory>

namespace pagehaul::test {
namespace {

bool has_han(const QString& text) {
  for (const QChar c : text)
    if (c.script() == QChar::Script_Han) return true;
  return false;
}

TEST(ProgramLanguage, ChineseUnlessTheSystemSpeaksAnotherChinese) {
  struct Case {
    QLocale system;
    QString expected;
  };
  const Case cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("zh_CN")},
      {QLocale::c(), QStringLiteral("zh_CN")},
      {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("zh_CN")},
      {QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan), QStringLiteral("zh_TW")},
      {QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("zh_CN")},
  };
  for (const Case& c : cases) EXPECT_EQ(program_locale(c.system).name(), c.expected) << c.system.name().toStdString();
  EXPECT_EQ(web_language(program_locale(QLocale::c())), QStringLiteral("zh-CN"));
  EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
}

TEST(ProgramLanguage, QtsOwnDialogsAndMenusAreChinese) {
  ASSERT_TRUE(install_qt_translations(*qApp, program_locale(QLocale::c())))
      << "Qt's Chinese translations are missing (Debian: qt6-translations-l10n)";

  // The edit menu of every line edit (the list editor's Undo/Paste menu).
  QLineEdit edit;
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  ASSERT_FALSE(menu->actions().isEmpty());
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    EXPECT_TRUE(has_han(action->text())) << action->text().toStdString();
  }

  // Qt's own file dialog: "Save As", "Look in", its buttons.
  QFileDialog dialog(nullptr, QString(), QDir::tempPath());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  auto* look_in = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
  ASSERT_NE(look_in, nullptr);
  EXPECT_TRUE(has_han(look_in->text())) << look_in->text().toStdString();
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  for (QAbstractButton* button : buttons->buttons())
    EXPECT_TRUE(has_han(button->text())) << button->text().toStdString();
  EXPECT_TRUE(has_han(QFileDialog::tr("Save As")));
}

}  // namespace
}  // namespace pagehaul::test
