#pragma once
// The browser window's pictures, painted in code: the navigation toolbar strip
// (kBitmapBrowserToolbar) and the close-tab cross (kBitmapCloseTab). GUI thread
// only.
#include <QImage>

namespace pagehaul {

inline constexpr int kBitmapBrowserToolbar = 146;
inline constexpr int kBitmapCloseTab = 135;
inline constexpr int kBrowserImageSize = 32;
inline constexpr int kBrowserImageCount = 5;

// 160 x 32: back, forward, stop, reload and home, each 32 x 32, on a magenta
// colour key (the bottom-left pixel, as for every toolbar strip of the program).
QImage browser_toolbar_strip();

// 32 x 32: "下载此页", a page with a green arrow pointing down into a tray,
// on a transparent ground.
QImage download_page_picture();

// 8 x 7: a dark cross on a transparent ground.
QImage close_tab_bitmap();

}  // namespace pagehaul
