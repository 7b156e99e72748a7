#pragma once
// The eight pictures beside the option boxes of the main window, drawn through
// their common mask. GUI thread only.
#include <QImage>

class QPainter;

namespace pagehaul {

inline constexpr int kOptionImageX = 10;
inline constexpr int kOptionImageTop = 132;
inline constexpr int kOptionImageStep = 58;
inline constexpr int kOptionImageCount = 8;

// The image with the mask applied: pixels where the mask is white become
// transparent, those where it is black keep the image's colour. This is what
// screen AND mask, then OR (image AND NOT mask) leaves on any background.
QImage apply_mask(const QImage& image, const QImage& mask);

// Draws images 137..144 at x = 10, y = 132 + 58·k (client pixels).
void paint_option_images(QPainter& painter);

}  // namespace pagehaul
