#pragma once
// Asks the maker's update server whether a version newer than 3.4 exists and, on
// consent, opens the download page in the default browser. Nothing is ever
// downloaded or installed by the program itself.
#include <string>
#include <string_view>

namespace pagehaul {

class WindowPort;

// Where the update server lives and how its replies are recognised. The default
// host names no real server: point it at one when it exists.
struct UpdateServer {
  std::string host = "update.pagehaul.invalid";
  std::string marker = "pagehaulreleases";  // 16 lower-case letters
  long connect_timeout_ms = 10'000;
  long total_timeout_ms = 30'000;
};

inline constexpr char kNoNewVersion[] = "目前暂时没有新版本！";
inline constexpr char kUpgradeQuestion[] = "发现新版本，是否要升级？";

std::string update_request_address(const UpdateServer& server, int skin);
std::string update_download_address(const UpdateServer& server);

// Does the reply (its first 1000 bytes at most) offer a newer version?
bool reply_offers_update(std::string_view reply, std::string_view marker);

// The worker, run on a thread of its own: one GET, then a message box or the
// question and, on Yes, the download page. A failed request shows nothing.
void update_check(const UpdateServer& server, int skin, WindowPort& port);

}  // namespace pagehaul
