#pragma once
// The floating window's arrow, painted in code: the arrow (19 x 19, a green arrow
// pointing down, black around it) and its mask (black where the arrow is, white
// elsewhere). GUI thread only.
#include <QImage>

namespace pagehaul {

inline constexpr int kArrowSize = 19;

QImage arrow_bitmap();
QImage arrow_mask();
// The arrow as it is drawn through its mask: opaque inside the mask, transparent
// outside.
QImage masked_arrow();

}  // namespace pagehaul
