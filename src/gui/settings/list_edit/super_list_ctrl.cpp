/*
 * Turns mouse input on a table of fixed row height into selecting a row, opening or adding an
 * address row, or filling rows by dragging. The mouse handlers convert the pointer to a row with
 * row_at; a press on an address arms a drag, moves lengthen or shorten the filled range, and a
 * release that stayed in place goes on to click. click depends on selection_moved_, which the
 * selection signals set while the base class handles the press. The editor is found through the
 * registry and driven by posted events.
 */
#include "settings/list_edit/super_list_ctrl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include "settings/list_edit/fitted_text_delegate.h"
#include "settings/list_edit/list_ctrl_edit_base.h"

namespace pagehaul {

CSuperListCtrl::CSuperListCtrl(QWidget* parent) : QTableWidget(parent) {
  verticalHeader()->hide();
  // Has to come before the default size: Qt raises section sizes to the minimum, and the style's
  // own minimum may exceed 20 pixels.
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  horizontalHeader()->setFixedHeight(kHeaderHeight);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  // Per-item scrolling makes the vertical bar's value a row number, which row_at adds directly.
  // The horizontal bar counts pixels, as begin_edit of the editor expects.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  setDragEnabled(false);
  // Row numbers up to 1000 are shown whole in the narrow number column.
  setItemDelegateForColumn(0, new FittedTextDelegate(this));

  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            if (previous.isValid()) row_lost(previous.row());
            if (current.isValid()) row_gained(current.row());
          });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            // Losses are reported before gains, so old_row_ is already up to date when row_gained
            // compares the two.
            for (const QItemSelectionRange& range : deselected) row_lost(range.bottom());
            for (const QItemSelectionRange& range : selected) row_gained(range.bottom());
          });
}

// The registry is keyed by this list's address; a stale table would be found by a later list
// created at the same address.
CSuperListCtrl::~CSuperListCtrl() { registry_.remove_editor_table(this); }

void CSuperListCtrl::set_cell_font(QFont font) {
  // The grid line takes one pixel of the row, leaving 19 of 20 for the text.
  const int cell = kRowHeight - (showGrid() ? 1 : 0);
  int px = QFontInfo(font).pixelSize();
  while (px > FittedTextDelegate::kSmallestPixels && QFontMetrics(font).height() > cell) font.setPixelSize(--px);
  setFont(font);
}

int CSuperListCtrl::row_at(int client_y) const {
  // With the bar at 3, y = 70 gives 3 + 46 / 20 = 5.
  return verticalScrollBar()->value() + (client_y - kHeaderHeight) / kRowHeight;
}

QString CSuperListCtrl::cell_text(int row, int column) const {
  const QTableWidgetItem* it = item(row, column);
  return it ? it->text() : QString();
}

void CSuperListCtrl::set_cell_text(int row, int column, const QString& text) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
  if (QTableWidgetItem* it = item(row, column)) {
    it->setText(text);
    return;
  }
  auto* fresh = new QTableWidgetItem(text);
  fresh->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  setItem(row, column, fresh);
}

void CSuperListCtrl::append_row(int number, const QString& address) {
  const int row = rowCount();
  // The row must exist first, because set_cell_text ignores a row outside the table.
  insertRow(row);
  set_cell_text(row, 0, QString::number(number));
  set_cell_text(row, kAddressColumn, address);
}

// Selection tracking: a first click on another row only selects it.
void CSuperListCtrl::row_gained(int row) {
  new_row_ = row;
  // Moving from row 2 to row 5 first sets old_row_ to 2, which still equals new_row_, and then
  // new_row_ to 5, which raises the flag. A click on the row already selected changes neither and
  // leaves it down.
  if (new_row_ >= 0 && new_row_ != old_row_) selection_moved_ = true;
}

void CSuperListCtrl::row_lost(int row) {
  old_row_ = row;
  if (new_row_ >= 0 && new_row_ != old_row_) selection_moved_ = true;
}

void CSuperListCtrl::click(int hit_row) {
  if (selection_moved_) {
    // The flag is used up here, so the next click on the same row goes on to add_row_or_edit.
    selection_moved_ = false;
    // An open editor loses the focus and commits.
    if (parentWidget()) parentWidget()->setFocus(Qt::OtherFocusReason);
    setFocus(Qt::OtherFocusReason);
    return;
  }
  add_row_or_edit(hit_row);
}

void CSuperListCtrl::add_row_or_edit(int hit_row) {
  const int count = rowCount();
  // hit_row == count is the empty place right below the last row. With three rows, a click at
  // index 3 appends row number 4, and the event posted below opens it. A last row that still holds
  // the placeholder blocks another one.
  if (hit_row == count && count < kMaxRows) {
    const QString last = count > 0 ? cell_text(count - 1, kAddressColumn) : QString();
    if (count == 0 || !is_placeholder_address(last.toUtf8().toStdString()))
      append_row(count + 1, QString::fromLatin1(kPlaceholderAddress));
  }
  CListCtrlEditBase* editor = registry_.find_editor(this, kAddressColumn);
  if (!editor || !editor->editor()) return;
  if (hit_row > count) {
    // Moves an open edit on to the next row.
    QCoreApplication::postEvent(editor->editor(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
  } else {
    CListCtrlEditBase::post_begin_edit(editor, hit_row, kAddressColumn);
  }
}

void CSuperListCtrl::drag_press(int y) {
  const int hit = row_at(y);
  if (hit < 0 || hit > kMaxRows || dragging_) return;
  // A press below the last row reads as empty text and is turned away by the length check, so no
  // drag starts there.
  std::string address = cell_text(hit, kAddressColumn).toUtf8().toStdString();
  if (address.size() > kCellTextMax) address.resize(kCellTextMax);
  if (address.size() < kListAddressMin) return;
  drag_start_row_ = drag_end_row_ = hit;
  dragged_ = split_counted_address(address);
  dragging_ = true;
}

void CSuperListCtrl::drag_move(int y, bool below_bottom) {
  if (!cursor_before_drag_) cursor_before_drag_ = viewport()->cursor();
  // Below the viewport the target is the row after the last, so that the range can still grow
  // there.
  const int hit = below_bottom ? rowCount() : row_at(y);
  if (hit < drag_start_row_) {
    viewport()->setCursor(*cursor_before_drag_);
    return;
  }
  viewport()->setCursor(hand_cursor_);
  // The range changes by one row per move event, and a pointer further away changes nothing.
  // Dragging from row 2 to row 3 writes the address counted up by 1 and, if row 3 is new, gives it
  // the number 2 + 2 = 4.
  if (hit == drag_end_row_ + 1 && hit < kMaxRows) {
    if (hit >= rowCount()) append_row(drag_end_row_ + 2, QString());
    set_cell_text(hit, kAddressColumn, QString::fromStdString(counted_address(dragged_, hit - drag_start_row_)));
    ++drag_end_row_;
  } else if (hit == drag_end_row_ - 1) {
    // Going back one row drops the last filled one. The start row stays, since a hit above it has
    // already returned.
    removeRow(drag_end_row_);
    --drag_end_row_;
  }
}

void CSuperListCtrl::drag_release(int y) {
  if (row_at(y) >= 0 && dragging_) drag_start_row_ = drag_end_row_ = 0;
  dragging_ = false;
  viewport()->unsetCursor();
}

void CSuperListCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    drag_press(client_y(event->position().toPoint()));
    press_pos_ = event->position().toPoint();
    press_seen_ = true;
    after_double_click_ = false;
  }
  QTableWidget::mousePressEvent(event);
}

void CSuperListCtrl::mouseMoveEvent(QMouseEvent* event) {
  // During a drag the base class gets no moves, so its own selection does not follow the pointer.
  if (!dragging_) {
    QTableWidget::mouseMoveEvent(event);
    return;
  }
  const QPoint pos = event->position().toPoint();
  drag_move(client_y(pos), pos.y() >= viewport()->height());
}

void CSuperListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const bool left = event->button() == Qt::LeftButton;
  if (left) drag_release(client_y(pos));
  QTableWidget::mouseReleaseEvent(event);
  if (!left || !press_seen_) return;
  press_seen_ = false;
  // A press that moved on is a drag, and the release that ends a double-click is
  // no click of its own.
  if (after_double_click_ || (pos - press_pos_).manhattanLength() >= QApplication::startDragDistance()) return;
  click(row_at(client_y(pos)));
}

void CSuperListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableWidget::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  after_double_click_ = true;
  press_seen_ = true;
  // Unlike click, this ignores selection_moved_, so a double-click can open a row that its first
  // press has only just selected.
  add_row_or_edit(row_at(client_y(event->position().toPoint())));
}

void CSuperListCtrl::focusOutEvent(QFocusEvent* event) {
  // A drag cut short by losing the focus must not go on filling rows with later moves.
  dragging_ = false;
  QTableWidget::focusOutEvent(event);
}

}  // namespace pagehaul
