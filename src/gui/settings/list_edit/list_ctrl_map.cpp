/*
 * Keeps one process-wide collection of tables, each mapping the columns of a list control to their
 * editors. CListCtrlMap has no data of its own, so an editor registered through one instance is
 * found through another. The pointers are not owned.
 */
#include "settings/list_edit/list_ctrl_map.h"

#include <array>
#include <forward_list>

namespace pagehaul {

namespace {

struct EditorTable {
  const QObject* list = nullptr;
  std::array<CListCtrlEditBase*, CListCtrlMap::kColumnSlots> editors{};
};

// Shared by every list of the process; only the GUI thread touches it.
std::forward_list<EditorTable>& tables() {
  static std::forward_list<EditorTable> registry;
  return registry;
}

EditorTable* find_table(const QObject* list) {
  for (EditorTable& table : tables()) {
    if (table.list == list) return &table;
  }
  return nullptr;
}

bool column_in_range(int column) { return column >= 0 && column < CListCtrlMap::kColumnSlots; }

}  // namespace

void CListCtrlMap::register_editor(const QObject* list, CListCtrlEditBase* editor, int column) {
  if (!list || !column_in_range(column)) return;
  EditorTable* table = find_table(list);
  if (!table) {
    // Adding at the front leaves existing tables where they are in memory.
    tables().push_front(EditorTable{list, {}});
    table = &tables().front();
  }
  table->editors[column] = editor;
}

CListCtrlEditBase* CListCtrlMap::find_editor(const QObject* list, int column) const {
  if (!list || !column_in_range(column)) return nullptr;
  const EditorTable* table = find_table(list);
  return table ? table->editors[column] : nullptr;
}

void CListCtrlMap::remove_editor_table(const QObject* list) {
  // Both the list and its editors call this on destruction; whichever comes later finds no table
  // and changes nothing.
  tables().remove_if([list](const EditorTable& table) { return table.list == list; });
}

}  // namespace pagehaul
