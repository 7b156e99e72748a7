#pragma once
// "检查更新" as the desktop program runs it: the core's update worker, with a
// failed check told to the user. The worker answers through the window port
// only when it reached the server (no new version, or the question), so a
// worker that ends having said nothing could not ask: the window then says so.
#include <string>

namespace pagehaul {

struct Context;
class WindowPort;

inline constexpr char kUpdateCheckFailed[] = "检查更新失败：无法连接更新服务器。请检查网络连接后再试。";

// Starts the check on an engine thread of ctx (waited for when the window
// ends, as every engine thread is). GUI thread. False when no thread could
// be started; the user has then been told.
bool start_update_check(Context& ctx, WindowPort& port);

}  // namespace pagehaul
