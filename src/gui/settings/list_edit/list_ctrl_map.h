#pragma once
// The editor registry: for a list control and a column (0..255), the in-place
// editor that serves that column. The list and its editors never call each other
// directly; they meet here. One table per list, made when its first editor is
// registered and dropped when an editor of it is destroyed. GUI thread only.
#include <QtGlobal>

class QObject;

namespace pagehaul {

class CListCtrlEditBase;

class CListCtrlMap {
 public:
  static constexpr int kColumnSlots = 256;

  virtual ~CListCtrlMap() = default;

  // Ignored for a column outside 0..255.
  void register_editor(const QObject* list, CListCtrlEditBase* editor, int column);
  // nullptr for a column outside 0..255, no list, or a list without a table.
  CListCtrlEditBase* find_editor(const QObject* list, int column) const;
  // Unlinks and frees the list's table; the other lists keep theirs.
  void remove_editor_table(const QObject* list);
};

}  // namespace pagehaul
