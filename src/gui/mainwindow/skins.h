#pragma once
// The ten colour skins of the main window. GUI thread only.
#include <QColor>

class QWidget;

namespace pagehaul {

inline constexpr int kSkinCount = 10;
inline constexpr int kDefaultSkin = 9;  // "简单"

struct Skin {
  const char* name;
  int red, green, blue;
};

// By skin index; command 40011 + index selects it.
inline constexpr Skin kSkins[kSkinCount] = {
    {"淡淡香草", 220, 238, 210}, {"苹果绿", 200, 229, 185},   {"辽阔天空", 187, 203, 246}, {"粉红浪漫", 248, 210, 210},
    {"白银时代", 230, 230, 230}, {"淡黄柔情", 239, 253, 183}, {"薰衣草", 199, 168, 234},   {"秋日原野", 244, 199, 130},
    {"旃檀香", 232, 204, 181},   {"简单", 212, 208, 200},
};

// Order of the items in the "换肤" menu, as skin indexes.
inline constexpr int kSkinMenuOrder[kSkinCount] = {0, 1, 8, 2, 3, 4, 5, 6, 7, 9};

// A stored skin byte above 9 means skin 9.
inline int clamp_skin(int index) { return (index < 0 || index > 9) ? kDefaultSkin : index; }
inline QColor skin_colour(int index) {
  const Skin& s = kSkins[clamp_skin(index)];
  return QColor(s.red, s.green, s.blue);
}

// Tints a window and every control on it: backgrounds of the window, of buttons
// and of text fields take the skin colour; text colours stay.
void tint_with_skin(QWidget* window, const QColor& colour);

}  // namespace pagehaul
