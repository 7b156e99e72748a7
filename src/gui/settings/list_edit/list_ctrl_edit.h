#pragma once
// The in-place editor window of the editable list: a line edit, hidden until a
// cell is opened, that passes every event through the editing logic first and
// commits when it loses the focus (unless Escape ended the edit). GUI thread only.
#include <QLineEdit>

#include "settings/list_edit/list_ctrl_edit_base.h"

namespace pagehaul {

class CListCtrlEdit : public QLineEdit, public CListCtrlEditBase {
  Q_OBJECT
 public:
  // Created hidden and empty as a child of `parent`, bound to `list`, in the
  // parent's font.
  CListCtrlEdit(QWidget* parent, QTableWidget* list);
  // Drops the list's whole editor table.
  ~CListCtrlEdit() override;

  // Serves `column` of its list from now on.
  void register_column(int column);

 protected:
  bool event(QEvent* event) override;

 private:
  const QObject* list_key_;
};

}  // namespace pagehaul
