#pragma once
// The editing logic of an in-place editor of the editable list: open on a cell,
// commit (small letters, "http://" and at least 12 bytes, or the row's address
// goes), cancel, and move on to the next cell that has an editor. GUI thread only.
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <optional>
#include <utility>

#include "settings/list_edit/list_ctrl_map.h"

namespace pagehaul {

// The begin-edit message, posted so that editing starts only after the mouse or
// key message being handled: row and column of the cell to open.
inline constexpr QEvent::Type kBeginEditMessage = static_cast<QEvent::Type>(2026);

class BeginEditEvent : public QEvent {
 public:
  BeginEditEvent(int row, int column) : QEvent(kBeginEditMessage), row_(row), column_(column) {}
  int row() const { return row_; }
  int column() const { return column_; }

 private:
  int row_;
  int column_;
};

class CListCtrlEditBase {
 public:
  virtual ~CListCtrlEditBase() = default;

  // Puts the editor's text, in small letters, into the edited cell when it is an
  // address; otherwise the valid addresses below move up over it. Hides the editor.
  virtual void commit();
  // Places the editor over the cell, fills it with the cell's text and focuses it.
  virtual void begin_edit(int row, int column);
  // Enter and Tab (with Shift or Control), Escape and the begin-edit message;
  // true when the event was taken.
  virtual bool handle_key(QEvent* event);

  int row() const { return row_; }
  int column() const { return column_; }
  bool cancelled() const { return cancelled_; }
  QTableWidget* list() const { return list_; }
  QLineEdit* editor() const { return editor_; }

  // Posts the begin-edit message to the editor window of `target`.
  static void post_begin_edit(CListCtrlEditBase* target, int row, int column);

 protected:
  void bind(QTableWidget* list, QLineEdit* editor);
  std::optional<std::pair<int, int>> next_cell(bool control, bool shift) const;
  bool has_editor(int column) const;

  int row_ = -1;
  int column_ = -1;
  bool cancelled_ = false;
  QPointer<QTableWidget> list_;
  CListCtrlMap registry_;
  QPointer<QLineEdit> editor_;
};

}  // namespace pagehaul
