#include "settings/list_edit/list_ctrl_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTableWidget>

namespace pagehaul {

CListCtrlEdit::CListCtrlEdit(QWidget* parent, QTableWidget* list) : QLineEdit(parent), list_key_(list) {
  hide();
  setFont(parent->font());
  setFrame(true);
  bind(list, this);
}

CListCtrlEdit::~CListCtrlEdit() { registry_.remove_editor_table(list_key_); }

void CListCtrlEdit::register_column(int column) { registry_.register_editor(list_key_, this, column); }

bool CListCtrlEdit::event(QEvent* event) {
  if (handle_key(event)) return true;
  switch (event->type()) {
    case QEvent::FocusOut: {
      // A pop-up menu borrows the focus only for a moment; the edit goes on.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (!isHidden() && reason != Qt::PopupFocusReason) {
        if (cancelled_) {
          hide();
        } else {
          commit();
        }
      }
      break;
    }
    case QEvent::KeyPress: {
      // Enter and Tab that reach a hidden editor (a posted Tab after the edit has
      // already ended) do nothing, as in any edit field; they never move the
      // dialog's focus.
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter) return true;
      break;
    }
    default:
      break;
  }
  return QLineEdit::event(event);
}

}  // namespace pagehaul
