#pragma once
// Command and control ids of the main window (its menu bar, the command toolbar,
// its controls, the tray menu and the system menu), each kind its own type. The ids the core
// refers to are defined once, by the window port; here they are only named.
// Where Qt carries an id as a number (an object name, a toolbar's signal), it is
// converted by the helpers below and nowhere else.
#include <QString>
#include <optional>

#include "window_port.h"

namespace pagehaul::ids {

// Controls of the main window; each carries its number as its object name.
enum class Control : int {
  kStatic = -1,
  kAddressBox = static_cast<int>(ControlId::kAddressBox),
  kKindWeb = 1006,
  kKindPicture = 1007,
  kKindMusic = 1008,
  kKindText = 1009,
  kStartButton = static_cast<int>(ControlId::kStartButton),
  kKindVideo = 1011,
  kSaveLog = 1012,
  kKindFlash = 1013,
  kSelectAll = 1014,
  kDepthBox = static_cast<int>(ControlId::kDepthBox),
  kSelectNone = 1016,
  kDownloadLog = 1018,
  kDepthLabel = 1019,
};
// The kind boxes in kind order: 网页, 文本, 图片, 音乐, 动画, 视频.
inline constexpr Control kKindBoxes[6] = {Control::kKindWeb,   Control::kKindText,  Control::kKindPicture,
                                          Control::kKindMusic, Control::kKindFlash, Control::kKindVideo};

// Commands of the menus, the toolbar, the tray and the system menu.
enum class Command : int {
  kOk = 1,  // tray "退出": ends the main window's dialog as accepted
  kAboutSystem = 16,
  kStart = static_cast<int>(CommandId::kStart),
  kStop = static_cast<int>(CommandId::kStop),
  kBatch = 1024,
  kViewResult = 1031,
  kBrowse = 1032,
  kMySite = 40001,
  kAutoShutdown = 40004,
  kAutoOpen = static_cast<int>(CommandId::kAutoOpen),
  kExit = 40007,
  kToggleFloating = static_cast<int>(CommandId::kToggleFloating),  // also the floating window's "隐藏悬浮窗"
  kHideMain = 40009,
  kSkinFirst = 40011,  // kSkinFirst + k selects skin k
  kSkinLast = 40020,
  kTutorial = 40022,
  kTimed = 40023,
  kFilterList = 40024,
  kSearch = 40031,  // 搜索: the search window
  kContact = 32771,
  kCheckUpdate = 32776,
  kAbout = 32777,
  kSettings = 65531,
};

// A command the core names, as the window knows it.
constexpr Command command(CommandId id) { return static_cast<Command>(static_cast<int>(id)); }

// "换肤": the command of skin k (0..9), and the skin a command selects.
constexpr Command skin_command(int k) { return static_cast<Command>(static_cast<int>(Command::kSkinFirst) + k); }
constexpr std::optional<int> skin_of(Command command) {
  const int n = static_cast<int>(command);
  if (n < static_cast<int>(Command::kSkinFirst) || n > static_cast<int>(Command::kSkinLast)) return std::nullopt;
  return n - static_cast<int>(Command::kSkinFirst);
}

// The number an id carries where Qt holds it: object names, toolbar signals.
constexpr int number(Command command) { return static_cast<int>(command); }
constexpr int number(Control control) { return static_cast<int>(control); }
inline QString object_name(Command command) { return QString::number(number(command)); }
inline QString object_name(Control control) { return QString::number(number(control)); }

// Resources drawn by the program itself.
inline constexpr int kIconProgram = 128;
inline constexpr int kBitmapMask = 107;
inline constexpr int kBitmapOptionFirst = 137;  // 137..144, one per option row
inline constexpr int kBitmapToolbarNormal = 133;
inline constexpr int kBitmapToolbarHot = 134;
inline constexpr int kBitmapComputer = 104;
inline constexpr int kTrayIconId = 102;

}  // namespace pagehaul::ids
