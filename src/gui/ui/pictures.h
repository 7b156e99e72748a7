#pragma once
// The program's bitmaps and its icon, painted in code so that no binary resource
// has to be kept in the repository. Called on the GUI thread.
#include <QIcon>
#include <QImage>

namespace pagehaul {

// The colour key of the toolbar strips: every pixel of this colour is transparent.
inline constexpr QRgb kToolbarColourKey = 0xffff00ff;

// A 24-bit picture by its id (the ids::kBitmap... numbers of
// mainwindow/command_ids.h): the toolbar strips kBitmapToolbarNormal and
// kBitmapToolbarHot (hot and disabled), 288 x 48 with six images on the colour
// key; the option images kBitmapOptionFirst and the seven after it, and their
// common mask kBitmapMask, 32 x 32 (mask white where the image is transparent);
// the computer picture kBitmapComputer (58 x 48, transparent around it). Unknown
// ids give a null image.
QImage load_bitmap(int id);

// The program icon (ids::kIconProgram) in the sizes the desktop asks for; the same
// pictures are installed in the desktop's icon theme.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
QImage icon_image(int size);
QIcon program_icon();

}  // namespace pagehaul
