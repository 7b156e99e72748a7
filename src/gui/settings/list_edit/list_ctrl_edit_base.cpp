/*
 * Opens a line edit over one table cell, writes the typed text back and finds the cell to open
 * next. A posted begin-edit event arrives in handle_key, which calls begin_edit; Enter or Tab
 * there commits, asks next_cell for a target and posts a new event to the editor registered for
 * that column. begin_edit leaves the cell in row_ and column_, and both commit and next_cell work
 * from these, so it has to run first.
 */
#include "settings/list_edit/list_ctrl_edit_base.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>

#include "settings/list_edit/list_address.h"

namespace pagehaul {

namespace {

constexpr int kNarrowColumn = 4;  // columns this narrow are not edited
constexpr int kEditorIndent = 3;  // the editor's text starts a little right of the grid line

QString cell_text(const QTableWidget* list, int row, int column) {
  const QTableWidgetItem* item = list->item(row, column);
  return item ? item->text() : QString();
}

void set_cell_text(QTableWidget* list, int row, int column, const QString& text) {
  if (QTableWidgetItem* item = list->item(row, column)) {
    item->setText(text);
  } else {
    auto* fresh = new QTableWidgetItem(text);
    // Without ItemIsEditable, Qt's own cell editor cannot open on the new item.
    fresh->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    list->setItem(row, column, fresh);
  }
}

QString lower_cell(const QString& text) { return QString::fromStdString(lower_ascii(text.toUtf8().toStdString())); }

}  // namespace

void CListCtrlEditBase::bind(QTableWidget* list, QLineEdit* editor) {
  // Both pointers are QPointers and turn null when the widget is destroyed, hence the null checks
  // in the methods that use them.
  list_ = list;
  editor_ = editor;
}

void CListCtrlEditBase::post_begin_edit(CListCtrlEditBase* target, int row, int column) {
  if (target && target->editor_) QCoreApplication::postEvent(target->editor_, new BeginEditEvent(row, column));
}

bool CListCtrlEditBase::has_editor(int column) const { return registry_.find_editor(list_, column) != nullptr; }

void CListCtrlEditBase::begin_edit(int row, int column) {
  if (row < 0 || column < 0 || !list_ || !editor_) return;
  QTableWidget* list = list_;
  // The table may have changed since the event was posted, and the list also posts row ==
  // rowCount() when it clicks below the last row without adding one; such a request ends here.
  if (row >= list->rowCount() || column >= list->columnCount() || list->columnWidth(column) <= kNarrowColumn) return;

  // A row scrolled out of sight is brought back, so that the editor never lands
  // outside the list.
  list->scrollToItem(list->item(row, 0) ? list->item(row, 0) : list->item(row, column));

  int offset = 0;
  for (int c = 0; c < column; ++c) offset += list->columnWidth(c);
  QWidget* viewport = list->viewport();
  int row_left = -list->horizontalScrollBar()->value();
  const int start = row_left + offset;
  // The cell starts outside the viewport, so the bar is moved by the distance. With the bar at 150
  // and an offset of 40, start is -110, the bar goes to 40 and row_left from -150 to -40, which
  // puts the cell at 0. The bar clamps its value, so row_left follows the movement that really
  // took place.
  if (start < 0 || start > viewport->width()) {
    QScrollBar* bar = list->horizontalScrollBar();
    const int before = bar->value();
    bar->setValue(before + start);
    row_left -= bar->value() - before;
  }
  const int top = list->rowViewportPosition(row);
  const int left = row_left + offset + 1;
  const int right = std::min(left + list->columnWidth(column), viewport->width());
  QRect cell(QPoint(left, top), QPoint(right - 1, top + list->rowHeight(row) - 1));

  QLineEdit* editor = editor_;
  const QPoint at = viewport->mapTo(editor->parentWidget(), cell.topLeft());
  cell.moveTopLeft(at);
  cell.setLeft(cell.left() + kEditorIndent);
  // A row is lower than a line of the list's font with its frame: the editor
  // grows to what its text needs (descenders included), centred on the row.
  const int needed = editor->sizeHint().height();
  if (needed > cell.height()) {
    const int centre = cell.top() + cell.height() / 2;
    // A row of 20 pixels at 100 with 26 needed has its centre at 110, so the editor covers 97 to
    // 122. setTop keeps the bottom edge and so changes the height, which is why setHeight comes
    // second.
    cell.setTop(centre - needed / 2);
    cell.setHeight(needed);
  }
  editor->setGeometry(cell);

  editor->show();
  editor->raise();
  editor->setText(cell_text(list, row, column));
  // The editor must already be shown, since a hidden widget does not take the focus at once.
  editor->setFocus(Qt::OtherFocusReason);
  editor->end(false);

  row_ = row;
  column_ = column;
  cancelled_ = false;
}

void CListCtrlEditBase::commit() {
  if (!list_ || !editor_) return;
  QTableWidget* list = list_;
  const QString text = lower_cell(editor_->text());
  // Rows may have gone while the editor was open (the Delete key).
  if (row_ >= 0 && row_ < list->rowCount() && column_ >= 0 && column_ < list->columnCount()) {
    if (is_list_address(text.toUtf8().toStdString())) {
      set_cell_text(list, row_, column_, text);
    } else {
      // Only this column's text moves up; the other cells stay, so the row numbers do not travel
      // with the addresses. With addresses A, B, C, D and B cleared, row 1 takes C, row 2 takes D
      // and row 3 is removed. The first cell below that holds no address stops the shift, and the
      // row just above it goes instead.
      int row = row_;
      while (row + 1 < list->rowCount()) {
        const QString below = lower_cell(cell_text(list, row + 1, column_));
        if (!is_list_address(below.toUtf8().toStdString())) break;
        set_cell_text(list, row, column_, below);
        ++row;
      }
      list->removeRow(row);
    }
  }
  // Hiding takes the focus away, but the focus-out branch of CListCtrlEdit skips a hidden editor,
  // so there is no second commit.
  editor_->hide();
}

std::optional<std::pair<int, int>> CListCtrlEditBase::next_cell(bool control, bool shift) const {
  // The counts are read after commit, which may have removed a row. With three rows and the last
  // one removed, row_ is still 2 and rows is 2: Tab finds no next row, while Control wraps to row
  // 0.
  const int rows = list_->rowCount();
  const int columns = list_->columnCount();
  if (control) {
    if (rows == 0) return std::nullopt;
    const int row = row_ + 1 < rows ? row_ + 1 : 0;
    return std::make_pair(row, column_);
  }
  if (shift) {
    for (int c = column_ - 1; c >= 0; --c) {
      if (has_editor(c)) return std::make_pair(row_, c);
    }
    if (row_ <= 0) return std::nullopt;
    for (int c = 0; c < columns; ++c) {
      if (has_editor(c)) return std::make_pair(row_ - 1, c);
    }
    return std::nullopt;
  }
  // Columns to the right come first, then the next row from its left end. With an editor on column
  // 1 alone, Tab goes from row 4 to row 5, and on the last row the editing ends.
  for (int c = column_ + 1; c < columns; ++c) {
    if (has_editor(c)) return std::make_pair(row_, c);
  }
  if (row_ + 1 >= rows) return std::nullopt;
  for (int c = 0; c < columns; ++c) {
    if (has_editor(c)) return std::make_pair(row_ + 1, c);
  }
  return std::nullopt;
}

bool CListCtrlEditBase::handle_key(QEvent* event) {
  if (!editor_ || !list_) return false;
  if (event->type() == kBeginEditMessage) {
    const auto* begin = static_cast<BeginEditEvent*>(event);
    begin_edit(begin->row(), begin->column());
    return true;
  }
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      if (editor_->isHidden()) return false;
      commit();
      const bool control = key->modifiers() & Qt::ControlModifier;
      // Qt reports Shift+Tab as Key_Backtab, so that key counts as Shift by itself.
      const bool shift = (key->modifiers() & Qt::ShiftModifier) || key->key() == Qt::Key_Backtab;
      if (const auto next = next_cell(control, shift))
        post_begin_edit(registry_.find_editor(list_, next->second), next->first, next->second);
      list_->clearSelection();
      return true;
    }
    case Qt::Key_Escape:
      cancelled_ = true;
      editor_->hide();
      return true;
    default:
      return false;
  }
}

}  // namespace pagehaul
