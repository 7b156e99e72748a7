/*
 * Plain UTF-8 byte strings, grouped by the dialog that shows them, with no logic or state. As
 * inline constexpr arrays they have one definition however many sources include the header. They
 * are narrow char arrays, not QString, so the Chinese text has to be decoded as UTF-8 before
 * display; a Latin-1 conversion would garble it. Where a text holds %1, that is a QString::arg
 * slot and has to survive rewording.
 */
#pragma once
// Every text the settings, filter and address-list dialogs show, written once.
// The two texts the command line shares (the size check, "不限") and the list
// save error live with the core in settings_form.h and filter_lists.h.

namespace pagehaul::settings_texts {

// The settings dialog.
inline constexpr char kSettingCaption[] = "设置";
inline constexpr char kSpeedLabel[] = "下载速度";
inline constexpr char kSpeedHint[] = "（如果下载出问题，请置为1再尝试）";
inline constexpr char kSaveBySite[] = "按网站名称保存（推荐）";
// The label itself warns that files of the same name may be overwritten, so shortening it would
// drop the warning.
inline constexpr char kSaveByKind[] = "按资源类型保存(可能覆盖同名文件)";
inline constexpr char kKeepSiteLayout[] = "保持网站结构";
// Each doubled backslash is a C++ escape; the tip shows one.
inline constexpr char kKeepSiteLayoutTip[] = "按网站原有的文件夹和文件名保存：穗禾网站保存\\主机名\\路径";
inline constexpr char kSaveToLabel[] = "保存到以下位置";
inline constexpr char kChoose[] = "选择";
inline constexpr char kChooseFolderTitle[] = "选择网站保存的文件夹";
inline constexpr char kOnCloseGroup[] = "关闭窗口时";
inline constexpr char kMinimiseToTray[] = "最小化到托盘区";
inline constexpr char kExitProgram[] = "退出程序";
inline constexpr char kDefaultNamesGroup[] = "默认保存名";
inline constexpr char kPictureLabel[] = "图片";
inline constexpr char kTextLabel[] = "文本";
inline constexpr char kFileSizeGroup[] = "文件大小";
inline constexpr char kLimit[] = "限制";
inline constexpr char kPictureSize[] = "图片大小";
inline constexpr char kAudioSize[] = "音频大小";
inline constexpr char kVideoSize[] = "视频大小";
inline constexpr char kMinimum[] = "最小";
inline constexpr char kMaximum[] = "最大";
inline constexpr char kKb[] = "kb";
inline constexpr char kMb[] = "mb";
// The accepted range is written out here, so changing it in the check means changing this text
// too. 0 is a valid entry that means no limit.
inline constexpr char kSizeOutOfRange[] = "文件大小只能填0到999之间的整数（0或“不限”表示不限制），请修改“%1”。";
inline constexpr char kLimitWithoutSizes[] = "已勾选“限制”，但没有填写任何大小。请填写大小，或取消“限制”。";
inline constexpr char kSave[] = "保存";
inline constexpr char kCancel[] = "取消";

// The filter dialog.
inline constexpr char kFilterCaption[] = "过滤列表";
inline constexpr char kSwitchOn[] = "开启";
inline constexpr char kIgnoreCase[] = "忽略大小写";
inline constexpr char kAdd[] = "添加";
inline constexpr char kDelete[] = "删除";
// This caption and the next state opposite rules: a page with a blocked keyword is skipped, while
// a page without an allowed keyword is skipped.
inline constexpr char kBlockedCaption[] = "输入需要过滤的关键字（包含这些关键字的网页不会被下载）";
inline constexpr char kAllowedCaption[] = "输入可以通过的关键字（包含这些关键字的网页才会下载）";

// The address list dialog.
inline constexpr char kListCaption[] = "网址列表";
// Spells out the list's mouse and key gestures, so it has to change together with the code that
// handles them.
inline constexpr char kListHint[] =
    "请输入要下载的网址（单击当前行：编辑。单击下一行或双击：添加。拖动：复制。del键：删除）";
inline constexpr char kNumberColumn[] = "编号";
inline constexpr char kAddressColumn[] = "网页地址";
inline constexpr char kRepeatLabel[] = "重复次数：（0代表无限次）";
inline constexpr char kDays[] = "天";
inline constexpr char kHours[] = "时";
inline constexpr char kMinutes[] = "分";
inline constexpr char kSeconds[] = "秒";
inline constexpr char kStartNow[] = "立即开始";
inline constexpr char kExport[] = "导出";
inline constexpr char kImport[] = "导入";
inline constexpr char kOk[] = "确定";
inline constexpr char kFileExistsQuestion[] = "该文件已经存在，确信要覆盖吗？";
inline constexpr char kFileExistsCaption[] = "文件已经存在";
inline constexpr char kListFileName[] = "网址列表.txt";
inline constexpr char kListWriteFailed[] = "无法写入文件“%1”，网址列表没有导出。";
inline constexpr char kListReadFailed[] = "无法读取文件“%1”，网址列表没有改变。";
// Qt file dialog syntax: ";;" separates the entries and the parentheses hold the pattern. The
// names may be reworded, the separators and patterns may not.
inline constexpr char kListFileFilter[] = "文本文档(*.txt);;全部文档(*.*)";
inline constexpr char kListFileSuffix[] = "txt";

// Message box buttons, as a Chinese desktop labels them.
inline constexpr char kButtonOk[] = "确定";
// "&" marks the shortcut letter, here Alt+Y, and is not shown as a character.
inline constexpr char kButtonYes[] = "是(&Y)";
inline constexpr char kButtonNo[] = "否(&N)";

}  // namespace pagehaul::settings_texts
