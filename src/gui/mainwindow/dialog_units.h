#pragma once
// Some layouts here are given in dialog units (a quarter of the dialog font's
// average character width, an eighth of its height); the windows are placed in
// pixels. The conversion lives only here: a horizontal unit is 1.5 pixels and a
// vertical one 1.625 pixels for the 9-point dialog font, rounded half up.
#include <QRect>
#include <QSize>

namespace pagehaul {

constexpr int dlu_x(int units) { return (units * 3 + 1) / 2; }
constexpr int dlu_y(int units) { return (units * 13 + 4) / 8; }

inline QRect dlu_rect(int x, int y, int width, int height) {
  return QRect(dlu_x(x), dlu_y(y), dlu_x(width), dlu_y(height));
}
inline QSize dlu_size(int width, int height) { return QSize(dlu_x(width), dlu_y(height)); }

}  // namespace pagehaul
