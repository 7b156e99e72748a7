#pragma once
// The editable address list: a report-style list whose rows are 20 pixels high
// below a 24-pixel header. A click on the selected row opens the editor of the
// address column, a click just below the last row adds a row, a double-click does
// both, and dragging a row down fills the rows below with its address, its last
// number counting up. At most 1000 rows. GUI thread only.
#include <QCursor>
#include <QPoint>
#include <QTableWidget>
#include <optional>

#include "settings/list_edit/list_address.h"
#include "settings/list_edit/list_ctrl_map.h"

namespace pagehaul {

class CSuperListCtrl : public QTableWidget {
  Q_OBJECT
 public:
  static constexpr int kHeaderHeight = 24;
  static constexpr int kRowHeight = 20;
  static constexpr int kMaxRows = 1000;
  static constexpr int kAddressColumn = 1;

  explicit CSuperListCtrl(QWidget* parent = nullptr);
  ~CSuperListCtrl() override;

  // The row under a client ordinate (header included): scroll position plus
  // (y - 24) / 20, truncated toward zero. It may lie beyond the last row.
  int row_at(int client_y) const;
  // Client ordinate of a point of the viewport.
  int client_y(const QPoint& viewport_pos) const { return viewport_pos.y() + kHeaderHeight; }

  // Draws the cells in `font` at the largest pixel size (up to the one it has)
  // whose whole line, descenders included, fits a row's cell below the grid
  // line, as a font chosen by its cell height does.
  void set_cell_font(QFont font);

  QString cell_text(int row, int column) const;
  void set_cell_text(int row, int column, const QString& text);
  // Appends a row numbered `number` (column 0) holding `address` (column 1).
  void append_row(int number, const QString& address);

  bool dragging() const { return dragging_; }
  int drag_start_row() const { return drag_start_row_; }
  int drag_end_row() const { return drag_end_row_; }
  int new_row() const { return new_row_; }
  int old_row() const { return old_row_; }
  bool selection_moved() const { return selection_moved_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // The list's own drag is answered without any action.
  void startDrag(Qt::DropActions) override {}

 private:
  void row_gained(int row);
  void row_lost(int row);
  void click(int hit_row);
  void add_row_or_edit(int hit_row);
  void drag_press(int client_y);
  void drag_move(int client_y, bool below_bottom);
  void drag_release(int client_y);

  bool dragging_ = false;
  int new_row_ = -1;
  int old_row_ = -1;
  bool selection_moved_ = false;
  int drag_start_row_ = 0;
  int drag_end_row_ = 0;
  QCursor hand_cursor_{Qt::PointingHandCursor};
  std::optional<QCursor> cursor_before_drag_;
  CountedAddress dragged_;
  CListCtrlMap registry_;

  // Telling a click from a drag and from the second half of a double-click.
  QPoint press_pos_;
  bool press_seen_ = false;
  bool after_double_click_ = false;
};

}  // namespace pagehaul
