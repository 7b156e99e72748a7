#pragma once
// Command and control ids of the main window (menu 130, toolbar 133, template 102,
// the tray menu and the system menu). The ids the core refers to are defined
// once, by the window port; they are only named here.
#include "window_port.h"

namespace pagehaul::ids {

// Controls of template 102.
inline constexpr int kAddressBox = ::pagehaul::kIdAddressBox;
inline constexpr int kKindWeb = 1006;
inline constexpr int kKindPicture = 1007;
inline constexpr int kKindMusic = 1008;
inline constexpr int kKindText = 1009;
inline constexpr int kStartButton = ::pagehaul::kIdStartButton;
inline constexpr int kKindVideo = 1011;
inline constexpr int kSaveLog = 1012;
inline constexpr int kKindFlash = 1013;
inline constexpr int kSelectAll = 1014;
inline constexpr int kDepthBox = ::pagehaul::kIdDepthBox;
inline constexpr int kSelectNone = 1016;
inline constexpr int kDownloadLog = 1018;
inline constexpr int kDepthLabel = 1019;
inline constexpr int kStatic = -1;
// The kind boxes in kind order: 网页, 文本, 图片, 音乐, 动画, 视频.
inline constexpr int kKindBoxes[6] = {kKindWeb, kKindText, kKindPicture, kKindMusic, kKindFlash, kKindVideo};

// Commands.
inline constexpr int kCmdOk = 1;  // tray "退出": ends the dialog with IDOK
inline constexpr int kCmdAboutSystem = 16;
inline constexpr int kCmdStart = ::pagehaul::kCmdStart;
inline constexpr int kCmdStop = ::pagehaul::kCmdStop;
inline constexpr int kCmdBatch = 1024;
inline constexpr int kCmdViewResult = 1031;
inline constexpr int kCmdBrowse = 1032;
inline constexpr int kCmdMySite = 40001;
inline constexpr int kCmdAutoShutdown = 40004;
inline constexpr int kCmdAutoOpen = ::pagehaul::kCmdAutoOpen;
inline constexpr int kCmdExit = 40007;
inline constexpr int kCmdToggleFloating = ::pagehaul::kCmdToggleFloating;  // also the floating window's "隐藏悬浮窗"
inline constexpr int kCmdHideMain = 40009;
inline constexpr int kCmdSkinFirst = 40011;  // 40011 + k selects skin k
inline constexpr int kCmdSkinLast = 40020;
inline constexpr int kCmdTutorial = 40022;
inline constexpr int kCmdTimed = 40023;
inline constexpr int kCmdFilterList = 40024;
inline constexpr int kCmdSettings = 65531;
inline constexpr int kCmdContact = 32771;
inline constexpr int kCmdCheckUpdate = 32776;
inline constexpr int kCmdAbout = 32777;

// Resources drawn by the program itself.
inline constexpr int kIconProgram = 128;
inline constexpr int kBitmapMask = 107;
inline constexpr int kBitmapOptionFirst = 137;  // 137..144, one per option row
inline constexpr int kBitmapToolbarNormal = 133;
inline constexpr int kBitmapToolbarHot = 134;
inline constexpr int kBitmapComputer = 104;
inline constexpr int kTrayIconId = 102;

}  // namespace pagehaul::ids
