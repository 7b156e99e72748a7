/*
 * Holds the wording of the search feature as narrow strings, which the search code turns into
 * QString with fromUtf8. A %1 is a slot filled by QString::arg and must survive any rewording: it
 * takes a page count in kFoundPages and kRebuilt, and a path or an error message in the others.
 */
#pragma once
// Every text of the search window and of its entries in the main window, written once.

namespace pagehaul::texts {

inline constexpr char kSearchCommand[] = "搜索";
inline constexpr char kSearchWindowTitle[] = "搜索保存的网页";
inline constexpr char kQueryLabel[] = "查找：";
inline constexpr char kQueryHint[] = "输入要找的字词，例如：防火墙；用空格分开几个词，用引号括住一个短语";
inline constexpr char kFoundPages[] = "找到 %1 个网页";
inline constexpr char kNothingFound[] = "没有找到包含这些字词的网页";
inline constexpr char kRebuildIndex[] = "重建索引";
inline constexpr char kRebuilding[] = "正在从保存的网页重建索引……";
inline constexpr char kRebuilt[] = "索引已重建，共 %1 个网页";
inline constexpr char kRebuildFailed[] = "重建索引失败：%1";
inline constexpr char kIndexDamaged[] = "搜索索引已损坏，正在从保存的网页重建……";
inline constexpr char kIndexCannotOpen[] = "无法打开搜索索引：%1";
inline constexpr char kIndexBusy[] = "搜索索引正被另一个程序写入，请稍后再试";
inline constexpr char kIndexFailed[] = "搜索索引无法使用：%1";
inline constexpr char kNoDataFolder[] = "没有数据文件夹，无法建立搜索索引";
inline constexpr char kPageGone[] = "这个网页的文件已不存在，已从索引中删除：%1";
inline constexpr char kOpenPage[] = "打开网页";
inline constexpr char kOpenFolder[] = "打开所在文件夹";
inline constexpr char kOpenLiveAddress[] = "打开网址";
// Takes the place of the site folder in a result's detail line when the hit has none.
inline constexpr char kKindLayoutSite[] = "分类保存";

}  // namespace pagehaul::texts
