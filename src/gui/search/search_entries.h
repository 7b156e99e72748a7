#pragma once
// The 搜索 entries of the main window: a toolbar button and Ctrl+F. The menu
// item is built with the other menu items (main_menu.cpp). GUI thread only.
#include <QIcon>
#include <functional>

class QWidget;

namespace pagehaul {

class CTrueColorToolBar;

// The picture of the toolbar's 搜索 button: a magnifying glass, painted.
QIcon search_icon(int size);

// Adds the 搜索 button (carrying command, as the toolbar's other buttons do) to
// toolbar when one is given, and Ctrl+F on window, which calls run.
void add_search_entries(QWidget* window, CTrueColorToolBar* toolbar, int command, const std::function<void()>& run);

}  // namespace pagehaul
