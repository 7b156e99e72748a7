#pragma once
// Fixed texts the engine's threads log, exactly as the user sees them.
namespace pagehaul {

inline constexpr char kPageStartLine[] = "\r\n开始：%s\r\n连接中……\r\n";
inline constexpr char kPageEmptyLine[] = "网页下载没有完成！\r\n";
inline constexpr char kDownloadingLine[] = "正在下载：%s";
inline constexpr char kSavedToLine[] = "保存到：%s";
// Updating a copy: a file written over its earlier copy, one the server says
// is unchanged (kept as it is), and one the server no longer has (kept too).
inline constexpr char kUpdatedLine[] = "已更新：%s";
inline constexpr char kUnchangedLine[] = "未变，保留：%s";
// A download an earlier transfer left part-way, continued from its last byte.
inline constexpr char kContinuedLine[] = "接着上次的下载：%s（已有%lld字节）";
inline constexpr char kGoneLine[] = "服务器上已没有：%s（HTTP %ld），保留原来的文件：%s";
inline constexpr char kPageDoneLine[] = "网页下载完成！";
inline constexpr char kTimeoutLine[] = "连接网络超时\r\n%s下载没有完成";
// A server answered with an error status: the address and the status.
inline constexpr char kHttpErrorLine[] = "下载失败：%s（HTTP %ld）";
inline constexpr char kPictureTooLargeLine[] = "图片大小超过：%d k，被过滤";
inline constexpr char kPictureTooSmallLine[] = "图片大小低于：%d k，被过滤";
inline constexpr char kRecordTimeFormat[] = "%Y年 %m月 %d日 %H时 %M分 %S秒";
inline constexpr char kRecordHeader[] = "网页url：%s\n时间：%s\n";

}  // namespace pagehaul
