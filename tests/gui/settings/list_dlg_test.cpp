// The address list dialog on the real widgets: the queue file and the timed
// values of "确定", cancelling, export and import, the Delete key and resizing.
#include <gtest/gtest.h>

#include <QFileDialog>

#include <QFileInfo>

#include <QDir>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "control/context.h"
#include "gui/dialog_test_support.h"
#include "settings/dialog_support.h"
#include "settings/list_dlg.h"
#include "settings/list_edit/list_ctrl_edit.h"
#include "settings/list_edit/super_list_ctrl.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

using test::ModalAnswers;
using D = CListDlg;

// Each test gets its own temporary folder and a Context whose paths point into it, so a queue file
// written by one test is not there for the next. The tests build their dialogs themselves, because
// the mode differs from test to test.
class ListDialogTest : public ::testing::Test {
 protected:
  // The starting values are markers. The dialogs here are expected to store -1 or the typed count,
  // and an interval of at least 60, so a -2 or a 777 found later means that the dialog did not
  // write that field.
  ListDialogTest() : ctx_(test::sandbox_paths(dir_.path())) {
    ctx_.timed_run.repeat_count = -2;
    ctx_.timed_run.repeat_interval = 777;
    ctx_.timed_run.start_immediately = 0;
  }

  static void set_rows(D& dlg, const std::vector<std::string>& addresses) {
    CSuperListCtrl* list = dlg.list();
    list->setRowCount(0);
    for (const std::string& a : addresses) list->append_row(list->rowCount() + 1, QString::fromStdString(a));
  }
  // Reads the shown numbers from column 0, so a test can tell whether the rows were renumbered
  // after an import or a removal.
  static QStringList numbers(const D& dlg) {
    QStringList out;
    for (int r = 0; r < dlg.list()->rowCount(); ++r) out << dlg.list()->cell_text(r, 0);
    return out;
  }
  // The values are text rather than numbers so that empty fields and values out of range reach the
  // dialog's own checks in accept().
  static void set_timed(D& dlg, const char* repeat, const char* days, const char* hours, const char* minutes) {
    control<QLineEdit>(&dlg, D::kRepeatCount)->setText(repeat);
    control<QLineEdit>(&dlg, D::kDays)->setText(days);
    control<QLineEdit>(&dlg, D::kHours)->setText(hours);
    control<QLineEdit>(&dlg, D::kMinutes)->setText(minutes);
  }
  // Reads the file again at each call, so call it after the step under test and not before.
  std::string queue() { return test::read_file(ctx_.paths.queue_file); }

  // Must stay above ctx_: members are initialized in the order of their declaration, and ctx_ is
  // built from dir_.path(). On destruction the context goes first and the folder after it.
  test::TempDir dir_;
  Context ctx_;
};

// In batch mode the timed controls are disabled and the repeat count is empty. In timed mode the
// fields start at one repeat after one minute, with the immediate start ticked.
TEST_F(ListDialogTest, OpensWithOnePlaceholderRow) {
  D batch(ctx_, ListDialogMode::kBatch);
  EXPECT_EQ(batch.row_addresses(), std::vector<std::string>{"http://www."});
  EXPECT_EQ(numbers(batch), QStringList({"1"}));
  EXPECT_EQ(batch.list()->horizontalHeaderItem(0)->text(), "编号");
  EXPECT_EQ(batch.list()->horizontalHeaderItem(1)->text(), "网页地址");
  EXPECT_EQ(batch.list()->columnWidth(0), 42);
  EXPECT_EQ(batch.list()->columnWidth(1), 518);
  for (int id : {D::kRepeatCount, D::kDays, D::kHours, D::kMinutes, D::kStartNow, D::kSeconds})
    EXPECT_FALSE(find_control(&batch, id)->isEnabled()) << id;
  EXPECT_TRUE(control<QLineEdit>(&batch, D::kRepeatCount)->text().isEmpty());

  D timed(ctx_, ListDialogMode::kTimed);
  EXPECT_EQ(control<QLineEdit>(&timed, D::kRepeatCount)->text(), "1");
  EXPECT_EQ(control<QLineEdit>(&timed, D::kDays)->text(), "0");
  EXPECT_EQ(control<QLineEdit>(&timed, D::kHours)->text(), "0");
  EXPECT_EQ(control<QLineEdit>(&timed, D::kMinutes)->text(), "1");
  EXPECT_TRUE(control<QCheckBox>(&timed, D::kStartNow)->isChecked());
  EXPECT_FALSE(find_control(&timed, D::kSeconds)->isEnabled());
  // This dialog is not shown, so isVisible() would be false for all its controls. isVisibleTo()
  // asks whether the control would appear if the dialog were shown, which is what tells a hidden
  // control apart.
  EXPECT_FALSE(find_control(&timed, D::kSeconds)->isVisibleTo(&timed));
}

// Two of the four rows are placeholders, one in lower and one in upper case, and both are left
// out. The other two follow the leading "1\x07" in row order, each closed by \x03.
TEST_F(ListDialogTest, BatchWritesTheQueueWithoutPlaceholders) {
  D dlg(ctx_, ListDialogMode::kBatch);
  set_rows(dlg, {"http://a.com/x", "http://www.", "http://b.com/网页", "HTTP://WWW."});
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Keep the literals split after the control bytes. A hex escape takes in all hex digits that
  // follow it, so an address starting with a letter from a to f would become part of the escape.
  EXPECT_EQ(queue(), std::string("1\x07"
                                 "http://a.com/x\x03"
                                 "http://b.com/网页\x03"));
  // The count was -2 before, so -1 shows that accepting a batch does write this field.
  EXPECT_EQ(ctx_.timed_run.repeat_count, -1);
  EXPECT_EQ(ctx_.timed_run.repeat_interval, 777) << "a batch leaves the interval alone";
}

// The second list does hold a real address, but its first row is a placeholder and it is refused
// all the same. A placeholder further down, as in the batch test above, does no harm.
TEST_F(ListDialogTest, EmptyListIsRefused) {
  for (const std::vector<std::string>& rows :
       {std::vector<std::string>{}, std::vector<std::string>{"http://www.", "http://a.com/x"}}) {
    D dlg(ctx_, ListDialogMode::kBatch);
    set_rows(dlg, rows);
    // One answer is for accept() and one for export_list(), since each shows the message. They are
    // set up first because the message boxes open inside those calls.
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok), ModalAnswers::press(QMessageBox::Ok)});
    dlg.accept();
    dlg.export_list();
    EXPECT_EQ(answers.texts(), std::deque<std::string>({"输入网址为空！", "输入网址为空！"}));
    // A new QDialog already has the result Rejected, so this checks that accept() did not go
    // through, not that the dialog was closed.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // An empty list is refused before the queue is written, unlike a wrong time, which is found
    // after the write.
    EXPECT_FALSE(std::filesystem::exists(ctx_.paths.queue_file));
  }
}

TEST_F(ListDialogTest, TimedValuesAndTheirChecks) {
  struct Case {
    const char *repeat, *days, *hours, *minutes;
    bool start_now;
    const char* message;  // nullptr: accepted
    int32_t repeat_count;
    int32_t interval;
  };
  // The ten-day limit is on the days field alone: 10 days, 23 hours and 59 minutes pass and give
  // 864000 + 82800 + 3540 = 950340 seconds. In the refused cases the count ends at -1 although "2"
  // was typed, and the interval keeps its 777.
  const Case cases[] = {
      {"0", "0", "0", "0", true, nullptr, -1, 60},  // unlimited, at least a minute
      {"3", "0", "0", "5", false, nullptr, 3, 300},
      {"", "", "", "2", true, nullptr, -1, 120},  // empty fields read as 0
      {"2", "10", "23", "59", true, nullptr, 2, 10 * 86400 + 23 * 3600 + 59 * 60},
      {"2", "11", "0", "0", true, "输入的时间有误！不要大于10天", -1, 777},
      {"2", "0", "24", "0", true, "输入的时间有误！小时应在0到23之间", -1, 777},
      {"2", "0", "0", "60", true, "输入的时间有误！分钟应在0到59之间", -1, 777},
      {"2", "99", "99", "99", true, "输入的时间有误！不要大于10天", -1, 777},  // days are checked first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.repeat) + " " + c.days + " " + c.hours + " " + c.minutes);
    // The cases share one folder and one context. Without this removal and the two resets below, a
    // file or a value left by the case before could make a later case pass.
    std::filesystem::remove(ctx_.paths.queue_file);
    ctx_.timed_run.repeat_count = -2;
    ctx_.timed_run.repeat_interval = 777;
    D dlg(ctx_, ListDialogMode::kTimed);
    set_rows(dlg, {"http://a.com/x"});
    set_timed(dlg, c.repeat, c.days, c.hours, c.minutes);
    control<QCheckBox>(&dlg, D::kStartNow)->setChecked(c.start_now);
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    dlg.accept();
    if (c.message) {
      // ASSERT rather than EXPECT, because front() on an empty deque is undefined. A failure here
      // ends the whole test, so the cases after it do not run.
      ASSERT_EQ(answers.texts().size(), 1u);
      EXPECT_EQ(answers.texts().front(), c.message);
      EXPECT_NE(dlg.result(), QDialog::Accepted);
    } else {
      EXPECT_EQ(answers.answered(), 0u);
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      EXPECT_EQ(ctx_.timed_run.start_immediately, c.start_now ? 1 : 0);
    }
    EXPECT_EQ(ctx_.timed_run.repeat_count, c.repeat_count);
    EXPECT_EQ(ctx_.timed_run.repeat_interval, c.interval);
    // The queue is written before the checks, whatever they say.
    EXPECT_EQ(queue(), std::string("1\x07"
                                   "http://a.com/x\x03"));
  }
}

// The rows and the times entered here would be accepted, with an interval of 86400 seconds, so the
// unchanged values can only come from cancelling. The file is filled beforehand to show that it is
// neither rewritten nor removed.
TEST_F(ListDialogTest, CancelWritesNothing) {
  test::write_file(ctx_.paths.queue_file, "1\x07old\x03");
  D dlg(ctx_, ListDialogMode::kTimed);
  set_rows(dlg, {"http://a.com/x"});
  set_timed(dlg, "5", "1", "0", "0");
  // Clicks the real button instead of calling reject(), so the connection between the two is
  // tested as well.
  control<QPushButton>(&dlg, D::kCancel)->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(queue(), "1\x07old\x03");
  EXPECT_EQ(ctx_.timed_run.repeat_count, -2);
  EXPECT_EQ(ctx_.timed_run.repeat_interval, 777);
  EXPECT_EQ(ctx_.timed_run.start_immediately, 0);
}

TEST_F(ListDialogTest, ExportAndImportRoundTrip) {
  const QString file = QString::fromStdString((dir_ / "list.txt").string());
  {
    D dlg(ctx_, ListDialogMode::kBatch);
    set_rows(dlg, {"http://a.com/1", "http://www.", "http://b.com/网页"});
    ModalAnswers answers({ModalAnswers::pick(file)});
    dlg.export_list();
    EXPECT_EQ(answers.answered(), 1u);
  }
  // The placeholder between the two addresses is left out, and each line ends with CR LF, the last
  // one too.
  EXPECT_EQ(test::read_file(dir_ / "list.txt"), "http://a.com/1\r\nhttp://b.com/网页\r\n");

  // An existing file: the question, "否" chooses again, "是" overwrites.
  {
    D dlg(ctx_, ListDialogMode::kBatch);
    set_rows(dlg, {"http://c.com/3"});
    // The answers are used in this order: the file is picked, "No" leads back to the chooser, the
    // same file is picked again and "Yes" writes it. The question therefore comes up twice, and
    // texts() holds two entries for four answers.
    ModalAnswers answers({ModalAnswers::pick(file), ModalAnswers::press(QMessageBox::No), ModalAnswers::pick(file),
                          ModalAnswers::press(QMessageBox::Yes)});
    dlg.export_list();
    EXPECT_EQ(answers.texts(),
              std::deque<std::string>({"该文件已经存在，确信要覆盖吗？", "该文件已经存在，确信要覆盖吗？"}));
  }
  // The two lines of the first export are gone: the file is replaced, not appended to.
  EXPECT_EQ(test::read_file(dir_ / "list.txt"), "http://c.com/3\r\n");

  // Writes the two addresses again, as the export above left just one line. Their import replaces
  // the placeholder row of the new dialog and numbers the rows from 1.
  test::write_file(dir_ / "list.txt", "http://a.com/1\r\nhttp://b.com/网页\r\n");
  D dlg(ctx_, ListDialogMode::kBatch);
  ModalAnswers answers({ModalAnswers::pick(file)});
  dlg.import_list();
  EXPECT_EQ(dlg.row_addresses(), std::vector<std::string>({"http://a.com/1", "http://b.com/网页"}));
  EXPECT_EQ(numbers(dlg), QStringList({"1", "2"}));
}

// Both dialogs have the same owner, and the first is destroyed before the second is made. The
// folder chosen for the export can thus reach the import through the owner but not through the
// first dialog.
TEST_F(ListDialogTest, FileDialogsOpenAtHomeThenWhereTheLastChoiceWasWithAChineseName) {
  QWidget owner;  // the main window, which keeps the folder between dialogs
  std::filesystem::create_directories(dir_ / "lists");
  const QString chosen = QString::fromStdString((dir_ / "lists" / "mine.txt").string());
  std::vector<std::pair<QString, QString>> opened;  // folder, file name
  // Wraps an answer so that the chooser's folder and proposed name are recorded before the answer
  // changes them. The inner lambda outlives this call and so holds its own copy of "then", while
  // "opened" is taken by reference and must live as long as the answers do.
  const auto look_then = [&](ModalAnswers::Action then) -> ModalAnswers::Action {
    return [&, then](QWidget* w) {
      auto* chooser = qobject_cast<QFileDialog*>(w);
      // ASSERT_NE returns without a value, which is possible here because the inner lambda returns
      // void. On failure it leaves that lambda alone, and the answer is not carried out.
      ASSERT_NE(chooser, nullptr);
      // value(0) gives an empty string when nothing is selected, where an index would be out of
      // range.
      opened.emplace_back(chooser->directory().absolutePath(), QFileInfo(chooser->selectedFiles().value(0)).fileName());
      then(w);
    };
  };
  {
    D dlg(ctx_, ListDialogMode::kBatch, &owner);
    set_rows(dlg, {"http://a.com/1"});
    ModalAnswers answers({look_then(ModalAnswers::pick(chosen))});
    dlg.export_list();
    EXPECT_EQ(answers.answered(), 1u);
  }
  {
    D dlg(ctx_, ListDialogMode::kBatch, &owner);
    ModalAnswers answers({look_then(ModalAnswers::dismiss())});
    dlg.import_list();
  }
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], std::make_pair(QDir::homePath(), QStringLiteral("网址列表.txt")));
  // The file chosen before was mine.txt, yet the default name is offered again: the folder is
  // carried over, the name is not.
  EXPECT_EQ(opened[1],
            std::make_pair(QString::fromStdString((dir_ / "lists").string()), QStringLiteral("网址列表.txt")));
}

TEST_F(ListDialogTest, ImportTakesAtMostAThousandWholeLines) {
  struct Case {
    std::string bytes;
    std::size_t rows;
    std::string last;
  };
  std::string many;
  for (int i = 1; i <= 1200; ++i) many += "http://a.com/" + std::to_string(i) + "\r\n";
  // The first case offers 1200 lines and stops at row 1000. In the last one a line of 2100 bytes
  // ends the import: the row before it stays, and the good address after it is not taken.
  const Case cases[] = {
      {many, 1000, "http://a.com/1000"},
      {"http://a.com/1\r\nhttp://a.com/2", 1, "http://a.com/1"},          // a last line without its end is dropped
      {"http://a.com/1\r\n\r\nhttp://a.com/3\r\n", 3, "http://a.com/3"},  // a blank line is an empty row
      {"http://a.com/1\nhttp://a.com/2\n", 2, "http://a.com/2"},          // bare LF lines are taken too
      {"http://a.com/1\r\n" + std::string(2100, 'x') + "\r\nhttp://a.com/3\r\n", 1, "http://a.com/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    test::write_file(dir_ / "in.txt", c.bytes);
    D dlg(ctx_, ListDialogMode::kBatch);
    // import_from() is given the path directly, so no file dialog opens and no answers are needed.
    ASSERT_TRUE(dlg.import_from(QString::fromStdString((dir_ / "in.txt").string())));
    const std::vector<std::string> rows = dlg.row_addresses();
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows.back(), c.last);
    // The number shown in the last row must equal the row count, for example "1000" at index 999.
    EXPECT_EQ(dlg.list()->cell_text(static_cast<int>(c.rows) - 1, 0).toStdString(), std::to_string(c.rows));
  }
  D dlg(ctx_, ListDialogMode::kBatch);
  // A file that cannot be opened gives false and leaves the rows as they were, so the placeholder
  // is still there.
  EXPECT_FALSE(dlg.import_from(QString::fromStdString((dir_ / "missing.txt").string())));
  EXPECT_EQ(dlg.row_addresses(), std::vector<std::string>{"http://www."}) << "nothing changes";
}

TEST_F(ListDialogTest, DeleteKeyRemovesTheFirstSelectedRowAnywhere) {
  D dlg(ctx_, ListDialogMode::kTimed);
  dlg.show();
  dlg.activateWindow();
  // setFocus() gives a widget the keyboard focus only while its window is active, so the test
  // cannot go on without this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  set_rows(dlg, {"http://a.com/1", "http://a.com/2", "http://a.com/3", "http://a.com/4"});
  dlg.list()->selectRow(1);
  dlg.list()->setFocus();
  QTest::keyClick(dlg.list(), Qt::Key_Delete);
  EXPECT_EQ(dlg.row_addresses(), std::vector<std::string>({"http://a.com/1", "http://a.com/3", "http://a.com/4"}));
  EXPECT_EQ(numbers(dlg), QStringList({"1", "2", "3"}));
  EXPECT_TRUE(dlg.list()->item(1, 1)->isSelected()) << "the row now at the index is selected";

  // In another control the key still removes the row and then reaches that control.
  auto* repeat = control<QLineEdit>(&dlg, D::kRepeatCount);
  // Row 1 is still selected from the step before, so no new selection is needed. The field holds
  // the "1" of timed mode, and with the cursor in front of it the same key press empties the
  // field.
  repeat->setFocus();
  repeat->setCursorPosition(0);
  QTest::keyClick(repeat, Qt::Key_Delete);
  EXPECT_EQ(dlg.row_addresses(), std::vector<std::string>({"http://a.com/1", "http://a.com/4"}));
  EXPECT_EQ(repeat->text(), "") << "the key went on to the edit";

  // Also while the in-place editor is open.
  dlg.list()->selectRow(1);
  // The editor opens on row 0 while row 1 is selected. The key must remove the selected row, not
  // the edited one, and also take the "h" at the cursor. The request is posted, so the editor
  // appears only once the events are processed.
  CListCtrlEditBase::post_begin_edit(dlg.editor(), 0, CSuperListCtrl::kAddressColumn);
  QCoreApplication::processEvents();
  ASSERT_TRUE(dlg.editor()->hasFocus());
  dlg.editor()->setCursorPosition(0);
  QTest::keyClick(dlg.editor(), Qt::Key_Delete);
  EXPECT_EQ(dlg.row_addresses(), std::vector<std::string>({"http://a.com/1"}));
  EXPECT_EQ(dlg.editor()->text(), "ttp://a.com/1");

  QTest::keyClick(dlg.editor(), Qt::Key_Escape);
  dlg.list()->clearSelection();
  repeat->setFocus();
  QTest::keyClick(repeat, Qt::Key_Delete);
  EXPECT_EQ(dlg.row_addresses().size(), 1u) << "nothing selected, nothing removed";
}

TEST_F(ListDialogTest, ResizingStretchesTheListAndMovesTheButtons) {
  D dlg(ctx_, ListDialogMode::kBatch);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  auto* ok = control<QPushButton>(&dlg, D::kOk);
  // The position of the list and the place and width of the button are noted before the resize,
  // since these must not change.
  const QPoint list_corner = dlg.list()->pos();
  const int ok_x = ok->x();
  const int ok_width = ok->width();
  dlg.resize(800, 700);
  // The window system may apply the new size later, so this waits for it instead of checking once.
  QTRY_COMPARE(dlg.size(), QSize(800, 700));
  EXPECT_EQ(dlg.list()->pos(), list_corner);
  // QRect::right() and bottom() name the last pixel inside, hence the + 1. The list ends at x =
  // 790 and y = 656.
  EXPECT_EQ(dlg.list()->geometry().right() + 1, 800 - 10);
  EXPECT_EQ(dlg.list()->geometry().bottom() + 1, 700 - 44);
  for (int id : {D::kOk, D::kCancel}) {
    auto* b = control<QPushButton>(&dlg, id);
    // The buttons start at y = 661, 5 pixels below the list, and end at 690, 10 pixels above the
    // lower edge of the dialog.
    EXPECT_EQ(b->y(), 700 - 39);
    EXPECT_EQ(b->height(), 29);
  }
  EXPECT_EQ(ok->x(), ok_x);
  EXPECT_EQ(ok->width(), ok_width);
}

}  // namespace
}  // namespace pagehaul
