#pragma once
// Every text the main window shows, written once.

namespace pagehaul::texts {

inline constexpr char kTitle[] = "蓝莓枝网页下载器3.4";
inline constexpr char kSystemMenuAbout[] = "关于 蓝莓枝网页下载(&A)...";

// Controls of the main window.
inline constexpr char kStart[] = "开始";
inline constexpr char kStop[] = "停止";
inline constexpr char kSelectAll[] = "全选";
inline constexpr char kSelectNone[] = "不选";
inline constexpr char kKindNames[6][8] = {"网页", "文本", "图片", "音乐", "动画", "视频"};
inline constexpr char kAddressLabel[] = "网 址";
inline constexpr char kDepthLabel[] = "层";
inline constexpr char kDepthUnlimited[] = "不限";
inline constexpr char kDownloadLogHint[] = "点击“开始”";

// Toolbar.
inline constexpr char kBatchDownload[] = "批量下载";
inline constexpr char kTimedDownload[] = "定时下载";
inline constexpr char kBrowseOnline[] = "在线浏览";
inline constexpr char kViewResult[] = "查看结果";

// The menu bar.
inline constexpr char kMenuSystem[] = "系统";
inline constexpr char kToggleFloating[] = "显示/隐藏悬浮窗";
inline constexpr char kHideMain[] = "隐藏主窗口";
inline constexpr char kExit[] = "退出";
inline constexpr char kMenuSettings[] = "设置";
inline constexpr char kParameters[] = "参数";
inline constexpr char kFilterList[] = "过滤列表";
inline constexpr char kSkinMenu[] = "换肤";
inline constexpr char kAutoOpen[] = "下载完成自动打开";
inline constexpr char kAutoShutdown[] = "下载完成自动关机";
inline constexpr char kMenuAdvanced[] = "高级";
inline constexpr char kMenuSeries[] = "蓝莓枝系列软件";
inline constexpr char kCheckUpdate[] = "检查更新";
inline constexpr char kTutorial[] = "教程";
inline constexpr char kContact[] = "联系方式";
inline constexpr char kMySite[] = "我的网站";
inline constexpr char kAboutSoftware[] = "关于蓝莓枝软件";
// The menu bar's Alt keys, shown after each title as a Chinese desktop does.
inline constexpr char kMenuSystemKey[] = "(&S)";
inline constexpr char kMenuSettingsKey[] = "(&T)";
inline constexpr char kMenuAdvancedKey[] = "(&A)";
inline constexpr char kMenuSeriesKey[] = "(&H)";

// Tray.
inline constexpr char kTrayTip[] = "蓝莓枝网页下载器\n单击：显示/隐藏窗口\n右键：弹出菜单";
inline constexpr char kTrayShowHide[] = "显示/隐藏";
inline constexpr char kTrayFloating[] = "悬浮窗";

// Ending the program while a session runs, and a crawl left unfinished.
inline constexpr char kAskQuitWhileDownloading[] = "正在下载，确定要退出吗？";
inline constexpr char kQuittingNote[] = "正在停止下载，停止后退出……";
inline constexpr char kPendingCrawl[] =
    "上次的下载没有完成，下载队列中还有%1个网址。\n继续：下载这些网址；放弃：删除下载队列。";
inline constexpr char kBusyDownloading[] = "正在下载，请等这次下载结束（或按“停止”）后再下载：\n%1";
inline constexpr char kButtonContinue[] = "继续";
inline constexpr char kButtonDiscard[] = "放弃";

// A session's progress in the status bar and the tray's tip.
inline constexpr char kProgress[] = "网页：已下载%1个，排队%2个；文件：已保存%3个，失败%4个；%5";
inline constexpr char kSessionEndedTitle[] = "蓝莓枝网页下载器：下载结束";

// Message box buttons (the platform's own button texts on a Chinese system).
inline constexpr char kButtonOk[] = "确定";
inline constexpr char kButtonYes[] = "是(&Y)";
inline constexpr char kButtonNo[] = "否(&N)";

}  // namespace pagehaul::texts
