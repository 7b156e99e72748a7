// The editable list on the real widgets, hosted by the address list dialog as in
// the program: clicks, double-clicks, the in-place editor and the drag fill.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QFontInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTest>

#include "control/context.h"
#include "gui/dialog_test_support.h"
#include "settings/list_dlg.h"
#include "settings/list_edit/fitted_text_delegate.h"
#include "settings/list_edit/list_address.h"
#include "settings/list_edit/list_ctrl_edit.h"
#include "settings/list_edit/list_ctrl_map.h"
#include "settings/list_edit/super_list_ctrl.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

using test::send_mouse;

// An address is split around its last run of digits, the step is added to that number, and the
// text on both sides is kept. With step 2, "12/p9x" becomes "12/p11x": the 12 is not the last
// number, and the "x" behind the 9 survives.
TEST(ListAddressTest, CountedAddressSplitsAtTheLastNumber) {
  struct Case {
    const char* address;
    int step;
    const char* expected;
  };
  const Case cases[] = {
      {"http://a.com/page1.html", 3, "http://a.com/page4.html"},
      {"http://a.com/page007", 1, "http://a.com/page8"},  // leading zeros go
      {"http://a.com/12/p9x", 2, "http://a.com/12/p11x"},
      {"http://a.com/index.html", 2, "http://a.com/index.html"},    // no digit
      {"1234567abcdefg", 1, "1234567abcdefg"},                      // digits only in the first seven bytes
      {"http://1234567", 1, "http://1234568"},                      // the run starts at byte 7
      {"abcdef12345678", 1, "abcdef12345678"},                      // the run reaches back to byte 6
      {"http://a.com/99999999999", 1, "http://a.com/99999999999"},  // too long to count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(counted_address(split_counted_address(c.address), c.step), c.expected) << c.address;
  }
}

TEST(ListAddressTest, CommitRuleAndPlaceholder) {
  EXPECT_TRUE(is_list_address("http://a.com"));
  EXPECT_TRUE(is_list_address("HTTP://A.COM"));
  EXPECT_FALSE(is_list_address("http://a.co"));  // 11 bytes
  EXPECT_FALSE(is_list_address("https://a.com/x"));
  EXPECT_FALSE(is_list_address(""));
  EXPECT_TRUE(is_placeholder_address("http://www."));
  EXPECT_TRUE(is_placeholder_address("HTTP://WWW."));
  EXPECT_FALSE(is_placeholder_address("Http://www."));
  // The "Ä" stays because its UTF-8 bytes are outside ASCII and are left alone.
  EXPECT_EQ(lower_ascii("HTTP://A.COM/Ä"), "http://a.com/Ä");
}

// Editors are looked up by list and column together, and a column, a list or a table that is not
// registered gives nullptr.
TEST(ListCtrlMapTest, TablesPerListAndColumn) {
  QObject list_a, list_b;
  CListCtrlMap map;
  auto* editor = reinterpret_cast<CListCtrlEditBase*>(&list_b);  // only compared, never used
  map.register_editor(&list_a, editor, 1);
  // Column 256 is out of range: registering it stores nothing, and the lookup below finds nothing.
  // Column 255, used for the other list, still works.
  map.register_editor(&list_a, editor, 256);
  map.register_editor(&list_b, editor, 255);
  EXPECT_EQ(map.find_editor(&list_a, 1), editor);
  EXPECT_EQ(map.find_editor(&list_a, 0), nullptr);
  EXPECT_EQ(map.find_editor(&list_a, 256), nullptr);
  EXPECT_EQ(map.find_editor(nullptr, 1), nullptr);
  // Removing the table of one list must leave the other's in place, which the lookup of column 255
  // confirms.
  map.remove_editor_table(&list_a);
  EXPECT_EQ(map.find_editor(&list_a, 1), nullptr);
  EXPECT_EQ(map.find_editor(&list_b, 255), editor);
  map.remove_editor_table(&list_b);
}

// Holds a shown and active dialog for each test, because the mouse, the focus and the in-place
// editor need real, visible widgets. The helpers send events to the list's viewport and then let
// the posted ones run.
class SuperListTest : public ::testing::Test {
 protected:
  SuperListTest() : ctx_(test::sandbox_paths(dir_.path())), dlg_(ctx_, ListDialogMode::kBatch) {
    list_ = dlg_.list();
    editor_ = dlg_.editor();
    dlg_.show();
    dlg_.activateWindow();
    // EXPECT is used because the ASSERT macros contain a return statement that a constructor does
    // not allow. If the window does not become active, the test body still runs.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg_));
  }

  // Fills the cells directly, so the commit rule of the editor is not applied and short texts and
  // placeholders can be entered as well.
  void set_rows(const std::vector<const char*>& addresses) {
    list_->setRowCount(0);
    for (const char* a : addresses) list_->append_row(list_->rowCount() + 1, QString::fromUtf8(a));
  }
  QStringList rows() const {
    QStringList out;
    for (int r = 0; r < list_->rowCount(); ++r) out << list_->cell_text(r, 1);
    return out;
  }
  QStringList numbers() const {
    QStringList out;
    for (int r = 0; r < list_->rowCount(); ++r) out << list_->cell_text(r, 0);
    return out;
  }
  // The option a cell is drawn with in rect, as the view and its delegate make it.
  QStyleOptionViewItem cell_option(const QModelIndex& index, const QRect& rect) const {
    // initStyleOption() is protected. The using declaration makes the name public here, but the
    // pointer taken from it still belongs to QStyledItemDelegate, so it can be used on the list's
    // own delegate. The call stays virtual and reaches an override, if there is one.
    struct Exposed : QStyledItemDelegate {
      using QStyledItemDelegate::initStyleOption;
    };
    QStyleOptionViewItem option;
    // Must come first: initFrom() sets the rectangle and font metrics from the viewport, and the
    // lines below replace them with those of the cell.
    option.initFrom(list_->viewport());
    option.font = list_->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.rect = rect;
    option.widget = list_;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // With a delegate of another type the option keeps an empty text, so the callers assert the
    // type before they use the result.
    if (auto* delegate = qobject_cast<QStyledItemDelegate*>(list_->itemDelegateForIndex(index)))
      (delegate->*(&Exposed::initStyleOption))(&option, index);
    return option;
  }
  // A point of the address cell of `row` (which need not exist), in viewport coordinates.
  QPoint at_row(int row) const {
    // The scroll bar counts in rows, so its value is taken from the row first. Unscrolled, row 2
    // gives y = 2 * 20 + 10 = 50, the middle of the row. An x of 100 is beyond the 42 pixels of
    // the number column.
    return QPoint(100, (row - list_->verticalScrollBar()->value()) * CSuperListCtrl::kRowHeight + 10);
  }
  QWidget* viewport() const { return list_->viewport(); }
  // Delivers the posted events. The editor opens through such an event, so a check made before
  // this call would still see the old state.
  void settle() { QCoreApplication::processEvents(); }
  void click(int row) {
    send_mouse(viewport(), QEvent::MouseButtonPress, at_row(row), Qt::LeftButton, Qt::LeftButton);
    send_mouse(viewport(), QEvent::MouseButtonRelease, at_row(row), Qt::LeftButton, Qt::NoButton);
    settle();
  }
  // Qt reports a double-click as press, release, double-click and release, with the double-click
  // event in place of a second press. Posted events are not processed until the end, so the four
  // arrive as one gesture.
  void double_click(int row) {
    send_mouse(viewport(), QEvent::MouseButtonPress, at_row(row), Qt::LeftButton, Qt::LeftButton);
    send_mouse(viewport(), QEvent::MouseButtonRelease, at_row(row), Qt::LeftButton, Qt::NoButton);
    send_mouse(viewport(), QEvent::MouseButtonDblClick, at_row(row), Qt::LeftButton, Qt::LeftButton);
    send_mouse(viewport(), QEvent::MouseButtonRelease, at_row(row), Qt::LeftButton, Qt::NoButton);
    settle();
  }
  // Leaves the button down so that a drag can follow. Each press() needs a release() before the
  // next gesture.
  void press(int row) { send_mouse(viewport(), QEvent::MouseButtonPress, at_row(row), Qt::LeftButton, Qt::LeftButton); }
  // A move has no button of its own, hence NoButton, but the left button must be among those held
  // or the move is no drag.
  void move_to(QPoint at) { send_mouse(viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
  void release(int row) {
    send_mouse(viewport(), QEvent::MouseButtonRelease, at_row(row), Qt::LeftButton, Qt::NoButton);
    settle();
  }
  // Opens the editor by the posted request, without the mouse. A failed ASSERT here leaves this
  // helper but not the test that called it.
  void open_editor(int row) {
    CListCtrlEditBase::post_begin_edit(editor_, row, CSuperListCtrl::kAddressColumn);
    settle();
    ASSERT_TRUE(editor_->isVisible());
    ASSERT_EQ(editor_->row(), row);
  }
  // setText() replaces the whole content of the editor, and the key then decides whether it is
  // committed or dropped.
  void type_and_press(const QString& text, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    editor_->setText(text);
    QTest::keyClick(editor_, key, modifiers);
    settle();
  }

  // The order of the members matters: ctx_ is built from dir_, and dlg_ from ctx_. They are
  // destroyed in reverse, so the dialog goes before the context it was given and the folder goes
  // last.
  test::TempDir dir_;
  Context ctx_;
  CListDlg dlg_;
  // This pointer and the one below refer to widgets of dlg_, are set in the constructor body and
  // must not be deleted here.
  CSuperListCtrl* list_ = nullptr;
  CListCtrlEdit* editor_ = nullptr;
};

TEST_F(SuperListTest, RowGeometryIsFixed) {
  set_rows({"http://a.com/1", "http://a.com/2", "http://a.com/3"});
  EXPECT_EQ(list_->rowHeight(0), 20);
  EXPECT_EQ(list_->horizontalHeader()->height(), 24);
  // row_at() counts from the top of the list, header included: the row is (y - 24) / 20. So 43
  // gives 19 / 20 = 0, 44 gives 20 / 20 = 1, and 10, inside the header, gives -14 / 20 = 0.
  EXPECT_EQ(list_->row_at(24), 0);
  EXPECT_EQ(list_->row_at(43), 0);
  EXPECT_EQ(list_->row_at(44), 1);
  EXPECT_EQ(list_->row_at(10), 0);  // truncated toward zero
  EXPECT_EQ(list_->indexAt(at_row(2)).row(), 2);
}

// The two clicks are identical. What differs is that the row is already selected when the second
// arrives.
TEST_F(SuperListTest, FirstClickSelectsSecondClickEdits) {
  set_rows({"http://a.com/1", "http://b.com/2"});
  click(1);
  EXPECT_TRUE(list_->item(1, 1)->isSelected());
  EXPECT_FALSE(editor_->isVisible()) << "a first click only selects";
  click(1);
  ASSERT_TRUE(editor_->isVisible());
  EXPECT_EQ(editor_->text(), "http://b.com/2");
  EXPECT_EQ(editor_->row(), 1);
  // The editor lies over the address cell, a little right of its left edge.
  const QRect cell = list_->visualRect(list_->model()->index(1, 1));
  // The editor's position is in dialog coordinates and the cell's in those of the viewport, so the
  // corner is mapped before the two are compared.
  const QPoint cell_in_dialog = viewport()->mapTo(&dlg_, cell.topLeft());
  EXPECT_EQ(editor_->x(), cell_in_dialog.x() + 1 + 3);
  // It covers the row, centred on it, and is tall enough for a whole line of
  // its font: the descenders of "p" in "http" are not cut off.
  EXPECT_LE(editor_->y(), cell_in_dialog.y());
  EXPECT_GE(editor_->geometry().bottom(), cell_in_dialog.y() + cell.height() - 1);
  // One pixel of difference is allowed because halving whole pixel heights can round either way.
  EXPECT_LE(std::abs(editor_->geometry().center().y() - (cell_in_dialog.y() + cell.height() / 2)), 1);
  // Asks the style for the area inside the frame and then takes off the text margins. The room
  // left for the text is thus measured under whatever style is running, not assumed from the
  // height of the editor.
  QStyleOptionFrame panel;
  panel.initFrom(editor_);
  panel.lineWidth = editor_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, editor_);
  const QRect text_area = editor_->style()
                              ->subElementRect(QStyle::SE_LineEditContents, &panel, editor_)
                              .marginsRemoved(editor_->textMargins());
  EXPECT_GE(text_area.height(), editor_->fontMetrics().height());
}

// The cells, like the editor, show whole lines of the font they are drawn with:
// the descenders of "p" and "g" are not cut off by the 20-pixel rows.
TEST_F(SuperListTest, CellsShowWholeLinesOfTheirFont) {
  set_rows({"http://pg.example/jpg", "http://www.", "http://gp.example/qy"});
  struct Cell {
    int row;
    int column;
  };
  for (const Cell c : {Cell{0, 0}, Cell{0, 1}, Cell{2, 1}}) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
    const QModelIndex index = list_->model()->index(c.row, c.column);
    ASSERT_NE(qobject_cast<QStyledItemDelegate*>(list_->itemDelegateForIndex(index)), nullptr);
    const QStyleOptionViewItem option = cell_option(index, list_->visualRect(index));
    ASSERT_FALSE(option.text.isEmpty());
    const QRect text_rect = list_->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list_);
    // The text is centred in its rectangle and clipped to the cell.
    const QRect clip = text_rect & option.rect;
    // The height comes from the option's font, which the delegate may have changed, and not from
    // the font of the list.
    const int line = QFontMetrics(option.font).height();
    EXPECT_GE(clip.height(), line) << "font " << QFontInfo(option.font).family().toStdString() << " "
                                   << QFontInfo(option.font).pixelSize() << " px";
    // Without this lower bound a font shrunk to almost nothing would pass the height check too.
    EXPECT_GE(QFontInfo(option.font).pixelSize(), FittedTextDelegate::kSmallestPixels);
  }
  // The editor is drawn in the cells' font.
  EXPECT_EQ(editor_->font(), list_->font());
}

TEST_F(SuperListTest, RowNumbersUpTo1000AreShownWhole) {
  std::vector<const char*> addresses(CSuperListCtrl::kMaxRows, "http://www.");
  set_rows(addresses);
  // These rows show "1", "99" and "1000", so numbers of one, two and four digits are measured, the
  // widest being that of the last row allowed.
  for (int row : {0, 98, 999}) {
    SCOPED_TRACE(row);
    const QModelIndex index = list_->model()->index(row, 0);
    ASSERT_NE(qobject_cast<QStyledItemDelegate*>(list_->itemDelegateForIndex(index)), nullptr);
    // The rectangle is made from the column width and the row height, so rows 98 and 999 need not
    // be scrolled into view.
    const QStyleOptionViewItem option =
        cell_option(index, QRect(0, 0, list_->columnWidth(0), CSuperListCtrl::kRowHeight));
    ASSERT_EQ(option.text, QString::number(row + 1));
    const QRect text_rect = list_->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list_);
    // Qt's styles inset the text of an item by this margin on both sides, so twice the margin is
    // taken from the width.
    const int margin = list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1;
    EXPECT_LE(QFontMetrics(option.font).horizontalAdvance(option.text), text_rect.width() - 2 * margin);
    EXPECT_GE(QFontInfo(option.font).pixelSize(), 8);
  }
}

TEST_F(SuperListTest, ClickBelowTheLastRowAddsOnePlaceholder) {
  set_rows({"http://a.com/1"});
  // Row 1 does not exist yet. This single click appends it and opens the editor on it, without the
  // first click that an existing row needs.
  click(1);
  EXPECT_EQ(rows(), QStringList({"http://a.com/1", "http://www."}));
  EXPECT_EQ(numbers(), QStringList({"1", "2"}));
  ASSERT_TRUE(editor_->isVisible());
  EXPECT_EQ(editor_->row(), 1);
  EXPECT_EQ(editor_->text(), "http://www.");
  // Escape closes the editor without a commit. An empty text that was committed would remove the
  // new row.
  type_and_press("", Qt::Key_Escape);
  set_rows({"http://a.com/1", "http://www."});
  click(2);
  click(2);
  EXPECT_EQ(rows().size(), 2) << "the last row is already a placeholder";
}

TEST_F(SuperListTest, DoubleClickEditsAtOnce) {
  set_rows({"http://a.com/1", "http://b.com/2"});
  double_click(0);
  ASSERT_TRUE(editor_->isVisible());
  EXPECT_EQ(editor_->row(), 0);
  editor_->hide();
  // With two rows, index 2 lies below the last one: the double-click appends a third row and edits
  // it.
  double_click(2);
  EXPECT_EQ(rows().size(), 3);
  EXPECT_EQ(editor_->row(), 2);
}

// Return commits the text. An address is stored in lower case, while anything else removes the
// edited row, whether it is empty, too short or has another scheme.
TEST_F(SuperListTest, CommitLowerCasesAndDropsWhatIsNoAddress) {
  struct Case {
    int row;
    const char* typed;
    QStringList expected;
  };
  const Case cases[] = {
      {1, "HTTP://B.COM/X", {"http://a.com/1", "http://b.com/x", "http://c.com/3", "http://www."}},
      {1, "", {"http://a.com/1", "http://c.com/3", "http://www."}},  // the rows below move up
      {1, "https://b.com/x", {"http://a.com/1", "http://c.com/3", "http://www."}},
      {0, "http://a.co", {"http://b.com/2", "http://c.com/3", "http://www."}},  // 11 bytes
      {3, "ftp://x", {"http://a.com/1", "http://b.com/2", "http://c.com/3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A commit can remove a row, so each case starts from the same four rows again.
    set_rows({"http://a.com/1", "http://b.com/2", "http://c.com/3", "http://www."});
    open_editor(c.row);
    type_and_press(QString::fromUtf8(c.typed), Qt::Key_Return);
    EXPECT_EQ(rows(), c.expected);
  }
  // The numbers are not rewritten by a commit.
  EXPECT_EQ(numbers(), QStringList({"1", "2", "3"}));
}

// The editor is emptied first, since an empty text would remove row 0 if it were committed.
// Finding both rows afterwards shows that neither Escape nor the later change of focus committed
// it.
TEST_F(SuperListTest, EscapeKeepsTheCellAndLaterFocusLossCommitsNothing) {
  set_rows({"http://a.com/1", "http://b.com/2"});
  open_editor(0);
  type_and_press("", Qt::Key_Escape);
  EXPECT_FALSE(editor_->isVisible());
  EXPECT_TRUE(editor_->cancelled());
  list_->setFocus();
  settle();
  EXPECT_EQ(rows(), QStringList({"http://a.com/1", "http://b.com/2"}));
  EXPECT_TRUE(dlg_.isVisible()) << "Escape in the editor does not close the dialog";
}

TEST_F(SuperListTest, EnterTabAndControlEnterMoveBetweenRows) {
  set_rows({"http://a.com/1", "http://b.com/2", "http://c.com/3"});
  open_editor(0);
  // The text typed is the one already in the cell, here and in the steps below, so the commits
  // change nothing and the row indexes stay valid.
  type_and_press("http://a.com/1", Qt::Key_Return);
  EXPECT_EQ(editor_->row(), 1);
  EXPECT_TRUE(editor_->isVisible());
  type_and_press("http://b.com/2", Qt::Key_Tab);
  EXPECT_EQ(editor_->row(), 2);
  // Qt delivers Shift+Tab as Key_Backtab, so that key is sent together with the modifier.
  type_and_press("http://c.com/3", Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(editor_->row(), 1);
  open_editor(2);
  // Row 2 is the last one. Control+Enter wraps from it to row 0, while Tab from the same row,
  // tested below, closes the editor.
  type_and_press("http://c.com/3", Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(editor_->row(), 0) << "Control+Enter after the last row goes back to the first";
  open_editor(2);
  type_and_press("http://c.com/3", Qt::Key_Tab);
  EXPECT_FALSE(editor_->isVisible()) << "no cell after the last row";
  open_editor(0);
  type_and_press("http://a.com/1", Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_FALSE(editor_->isVisible()) << "no cell before the first";
  EXPECT_TRUE(list_->selectionModel()->selectedRows().isEmpty());
}

// Each row reached gets the number of the start row plus its distance from it, so row 3 gets 1 + 3
// = 4.
TEST_F(SuperListTest, DragFillCountsUpAndBackingUpDeletes) {
  set_rows({"http://a.com/page1.html"});
  press(0);
  EXPECT_TRUE(list_->dragging());
  for (int row = 1; row <= 3; ++row) move_to(at_row(row));
  EXPECT_EQ(rows(), QStringList({"http://a.com/page1.html", "http://a.com/page2.html", "http://a.com/page3.html",
                                 "http://a.com/page4.html"}));
  EXPECT_EQ(numbers(), QStringList({"1", "2", "3", "4"}));
  EXPECT_EQ(viewport()->cursor().shape(), Qt::PointingHandCursor);
  // Going back from row 3 to row 2 deletes row 3 and keeps the row under the pointer.
  move_to(at_row(2));
  EXPECT_EQ(rows().size(), 3);
  EXPECT_EQ(rows().back(), "http://a.com/page3.html");
  move_to(at_row(2));  // the same row again changes nothing
  EXPECT_EQ(rows().size(), 3);
  release(2);
  EXPECT_FALSE(list_->dragging());
  EXPECT_EQ(list_->drag_start_row(), 0);
  EXPECT_FALSE(editor_->isVisible()) << "a drag is no click";
}

// The start row 1 holds 007, so row 2 gets 7 + 1 = 8 and row 3 gets 7 + 2 = 9, without the leading
// zeros. The former rows 2 and 3 are lost for good: backing up deletes them instead of restoring
// them.
TEST_F(SuperListTest, DragFillOverwritesAndSkipsNothingItShouldNot) {
  set_rows({"http://a.com/x", "http://a.com/page007", "http://keep.me/1", "http://keep.me/2"});
  // Upwards from the start row: nothing.
  press(1);
  move_to(at_row(0));
  EXPECT_EQ(rows().size(), 4);
  EXPECT_EQ(rows()[0], "http://a.com/x");
  // Down over existing rows: they are overwritten; back up: they go.
  move_to(at_row(2));
  move_to(at_row(3));
  EXPECT_EQ(rows(),
            QStringList({"http://a.com/x", "http://a.com/page007", "http://a.com/page8", "http://a.com/page9"}));
  move_to(at_row(2));
  // Back on the start row, everything below it that the drag filled is gone, but the start row
  // itself stays.
  move_to(at_row(1));
  EXPECT_EQ(rows(), QStringList({"http://a.com/x", "http://a.com/page007"}));
  release(1);

  // No number: copied unchanged; a row skipped by a jump of the pointer is not filled.
  set_rows({"http://a.com/index.html"});
  press(0);
  // The list has one row, so a pointer at row 2 is two rows further on. Nothing is filled until it
  // comes to row 1, directly below the last one.
  move_to(at_row(2));
  EXPECT_EQ(rows().size(), 1);
  move_to(at_row(1));
  EXPECT_EQ(rows(), QStringList({"http://a.com/index.html", "http://a.com/index.html"}));
  release(1);

  // A row too short to be an address starts no drag.
  set_rows({"http://a.c"});
  press(0);
  EXPECT_FALSE(list_->dragging());
  release(0);
}

TEST_F(SuperListTest, AThousandRowsTakeNoMore) {
  std::vector<std::string> addresses;
  list_->setRowCount(0);
  for (int i = 0; i < CSuperListCtrl::kMaxRows; ++i) list_->append_row(i + 1, QStringLiteral("http://a.com/%1").arg(i));
  // Scrolled to the end, so that at_row() gives points near the last rows. Without this, row 999
  // would lie far below the viewport.
  list_->verticalScrollBar()->setValue(list_->verticalScrollBar()->maximum());
  settle();
  // Index 1000 is below the last row, where a click normally appends a placeholder. At the limit
  // neither the single clicks nor the double-click may do so.
  click(1000);
  click(1000);
  double_click(1000);
  EXPECT_EQ(list_->rowCount(), 1000);
  press(999);
  // Filling from row 999 to the row after it would need a row 1001, so the drag must add nothing
  // either.
  move_to(QPoint(100, viewport()->height() + 5));  // below the list: the row after the last
  release(999);
  EXPECT_EQ(list_->rowCount(), 1000);
}

}  // namespace
}  // namespace pagehaul
