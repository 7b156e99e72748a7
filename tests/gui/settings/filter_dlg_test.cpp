// The filter dialog on the real widgets: loading both list files, the panel
// rules, Enter, saving and reloading, cancelling and the write error.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "control/context.h"
#include "gui/dialog_test_support.h"
#include "settings/dialog_support.h"
#include "settings/filter_dlg.h"
#include "settings/filter_lists.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

using test::ModalAnswers;
using D = CFilterDlg;

// The filter dialog is checked here against the raw bytes of its two list files. Each file starts
// with two digits, on/off and ignore case, followed by keywords that each end in \x03; "10a\x03"
// is a list that is on, respects case and holds "a". The dialog reads both files when it is built
// and keeps changes to itself until accept(), which writes the blocked list and then the allowed
// one. Tests therefore write files before they create a dialog and read them back after it was
// accepted, cancelled or failed to save.
class FilterDialogTest : public ::testing::Test {
 protected:
  FilterDialogTest() : ctx_(test::sandbox_paths(dir_.path())) {}

  std::string blocked_file() { return test::read_file(ctx_.paths.blocked_list_file); }
  std::string allowed_file() { return test::read_file(ctx_.paths.allowed_list_file); }
  static QStringList items(const D& dlg, int id) {
    QStringList out;
    auto* list = control<QListWidget>(&dlg, id);
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  static void type_keyword(D& dlg, int edit_id, const QString& text) {
    control<QLineEdit>(&dlg, edit_id)->setText(text);
  }

  test::TempDir dir_;
  Context ctx_;
};

TEST_F(FilterDialogTest, PanelsShowTheirFilesSorted) {
  // The literal is cut after \x03 because a following "a" would be read as one more hex digit of
  // the escape.
  test::write_file(ctx_.paths.blocked_list_file, std::string("10zeta\x03"
                                                             "alpha\x03"
                                                             "mid\x03"));
  // Off, ignore case on, no keywords: the two digits alone are a valid file.
  test::write_file(ctx_.paths.allowed_list_file, "01");
  D dlg(ctx_);
  EXPECT_TRUE(control<QCheckBox>(&dlg, D::kBlockedOn)->isChecked());
  EXPECT_FALSE(control<QCheckBox>(&dlg, D::kBlockedIgnoreCase)->isChecked());
  EXPECT_EQ(items(dlg, D::kBlockedList), QStringList({"alpha", "mid", "zeta"}));
  // The allowed list is off: its controls wait for "开启".
  EXPECT_FALSE(control<QCheckBox>(&dlg, D::kAllowedOn)->isChecked());
  EXPECT_TRUE(control<QCheckBox>(&dlg, D::kAllowedIgnoreCase)->isChecked());
  for (int id : {D::kAllowedIgnoreCase, D::kAllowedEdit, D::kAllowedAdd, D::kAllowedList, D::kAllowedDelete})
    EXPECT_FALSE(find_control(&dlg, id)->isEnabled()) << id;
  // click() emits clicked, as a user's press would; setChecked() would emit just toggled.
  control<QCheckBox>(&dlg, D::kAllowedOn)->click();
  for (int id : {D::kAllowedIgnoreCase, D::kAllowedEdit, D::kAllowedAdd, D::kAllowedList, D::kAllowedDelete})
    EXPECT_TRUE(find_control(&dlg, id)->isEnabled()) << id;
}

TEST_F(FilterDialogTest, MissingFilesGiveTheFirstState) {
  D dlg(ctx_);
  for (int id : {D::kBlockedOn, D::kBlockedIgnoreCase, D::kAllowedOn, D::kAllowedIgnoreCase})
    EXPECT_FALSE(control<QCheckBox>(&dlg, id)->isChecked());
  // With no file the lists are off and yet editable, unlike a stored list that is off, whose
  // controls are disabled.
  for (int id : {D::kBlockedEdit, D::kBlockedList, D::kAllowedEdit, D::kAllowedList})
    EXPECT_TRUE(find_control(&dlg, id)->isEnabled());
  EXPECT_TRUE(items(dlg, D::kBlockedList).isEmpty());
}

TEST_F(FilterDialogTest, SavedListsComeBackTheSame) {
  {
    D dlg(ctx_);
    control<QCheckBox>(&dlg, D::kBlockedOn)->click();
    control<QCheckBox>(&dlg, D::kBlockedIgnoreCase)->click();
    // Neither the spaces nor the second "ads" may be dropped.
    for (const char* keyword : {"ads", " spaced ", "ads", "广告"}) {
      type_keyword(dlg, D::kBlockedEdit, QString::fromUtf8(keyword));
      control<QPushButton>(&dlg, D::kBlockedAdd)->click();
    }
    type_keyword(dlg, D::kBlockedEdit, QString(300, QLatin1Char('x')));  // too long to be kept
    dlg.add_keyword(D::kBlocked);
    type_keyword(dlg, D::kBlockedEdit, QString());
    dlg.add_keyword(D::kBlocked);  // empty: nothing
    // Four keywords and the long one make 5; the empty one added nothing. The long one is shown
    // here but left out when the file is written.
    EXPECT_EQ(items(dlg, D::kBlockedList).size(), 5);
    EXPECT_TRUE(control<QLineEdit>(&dlg, D::kBlockedEdit)->text().isEmpty());

    control<QCheckBox>(&dlg, D::kAllowedOn)->click();
    type_keyword(dlg, D::kAllowedEdit, "news");
    dlg.add_keyword(D::kAllowed);
    type_keyword(dlg, D::kAllowedEdit, "blog");
    dlg.add_keyword(D::kAllowed);
    // The panel is sorted, so "blog" is row 0 although it was added second.
    control<QListWidget>(&dlg, D::kAllowedList)->setCurrentRow(1);  // "news"
    control<QPushButton>(&dlg, D::kAllowedDelete)->click();
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  // The file is in sorted order too: the leading space comes before letters, and the Chinese
  // keyword comes last.
  EXPECT_EQ(blocked_file(), std::string("11 spaced \x03"
                                        "ads\x03"
                                        "ads\x03") +
                                "广告\x03");
  EXPECT_EQ(allowed_file(), "10blog\x03");
  EXPECT_FALSE(std::filesystem::exists(ctx_.paths.blocked_list_file + ".temp"));

  D again(ctx_);
  EXPECT_EQ(items(again, D::kBlockedList), QStringList({" spaced ", "ads", "ads", "广告"}));
  EXPECT_TRUE(control<QCheckBox>(&again, D::kBlockedIgnoreCase)->isChecked());
  EXPECT_EQ(items(again, D::kAllowedList), QStringList({"blog"}));
}

TEST_F(FilterDialogTest, EnterInAKeywordEditAddsAndElsewhereSaves) {
  D dlg(ctx_);
  dlg.show();
  // Keyboard focus needs a shown window, and hasFocus() is checked below.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  auto* edit = control<QLineEdit>(&dlg, D::kAllowedEdit);
  edit->setFocus();
  QTest::keyClicks(edit, "shop");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(items(dlg, D::kAllowedList), QStringList({"shop"}));
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_TRUE(dlg.isVisible()) << "Enter in the keyword edit does not save";
  // Adding changes the panel alone; the file waits for accept().
  EXPECT_TRUE(allowed_file().empty());

  auto* list = control<QListWidget>(&dlg, D::kAllowedList);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Both boxes were left unticked, so the digits are 00, but the keyword is still stored.
  EXPECT_EQ(allowed_file(), "00shop\x03");
}

TEST_F(FilterDialogTest, CancelLeavesBothFiles) {
  test::write_file(ctx_.paths.blocked_list_file, "10a\x03");
  D dlg(ctx_);
  type_keyword(dlg, D::kBlockedEdit, "more");
  dlg.add_keyword(D::kBlocked);
  control<QCheckBox>(&dlg, D::kAllowedOn)->click();
  dlg.reject();
  EXPECT_EQ(blocked_file(), "10a\x03");
  // The file was missing at the start, and cancelling must not create it even though its box was
  // clicked.
  EXPECT_FALSE(std::filesystem::exists(ctx_.paths.allowed_list_file));
}

// A folder where the temporary file would go makes it impossible to create,
// for root as for anyone.
TEST_F(FilterDialogTest, WriteErrorKeepsTheListAndTheDialog) {
  struct Case {
    bool allowed_fails;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.allowed_fails ? "allowed list fails" : "blocked list fails");
    test::write_file(ctx_.paths.blocked_list_file, "10old\x03");
    test::write_file(ctx_.paths.allowed_list_file, "10kept\x03");
    const std::string blocker =
        (c.allowed_fails ? ctx_.paths.allowed_list_file : ctx_.paths.blocked_list_file) + ".temp";
    std::filesystem::create_directory(blocker);

    D dlg(ctx_);
    type_keyword(dlg, D::kBlockedEdit, "new");
    dlg.add_keyword(D::kBlocked);
    type_keyword(dlg, D::kAllowedEdit, "more");
    dlg.add_keyword(D::kAllowed);
    // accept() blocks in the error box, so the press has to be queued before the call.
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    dlg.accept();
    ASSERT_EQ(answers.texts().size(), 1u);
    EXPECT_EQ(answers.texts().front(), "保存列表出错！");
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // Untouched in both cases: a failed blocked list stops accept() before it gets to this file,
    // and in the other case its own write fails.
    EXPECT_EQ(allowed_file(), "10kept\x03");
    // The blocked list is written first: it is replaced when only the allowed one fails.
    EXPECT_EQ(blocked_file(), c.allowed_fails ? std::string("10new\x03"
                                                            "old\x03")
                                              : std::string("10old\x03"));
    // Left in place, the first case's folder would make the blocked list fail in the second case
    // as well.
    std::filesystem::remove(blocker);
  }
}

}  // namespace
}  // namespace pagehaul
