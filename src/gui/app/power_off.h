#pragma once
// Powers the computer off through logind (org.freedesktop.login1 Manager.PowerOff
// on the system bus), after a countdown the user can cancel. Only the program
// itself passes the real action to its main window; tests pass a fake and can
// never power a machine off. GUI thread.
#include <QDBusConnection>
#include <QString>
#include <functional>

class QWidget;

namespace pagehaul {

inline constexpr int kPowerOffCountdownSeconds = 30;
inline constexpr char kPowerOffCountdown[] = "下载已完成，%1秒后自动关机。";
inline constexpr char kPowerOffCancel[] = "取消";
inline constexpr char kPowerOffImpossible[] = "无法自动关机：%1";
inline constexpr char kNoSystemBus[] = "没有系统总线（D-Bus），联系不到登录管理器（logind）。";
inline constexpr char kNoLogind[] = "系统总线上没有登录管理器（logind）。";
inline constexpr char kPowerOffRefused[] = "登录管理器拒绝关机：%1";

// Why logind cannot be asked from here; empty when it can. Asks nothing.
QString logind_unavailable_reason(const QDBusConnection& bus);
// Asks logind to power off; empty when asked, otherwise why it could not be.
QString logind_power_off();

// The countdown window: seconds counted down in whole seconds, with "取消".
// At zero act runs; what it answers (why it could not act) is shown. check
// runs first: a reason it gives is shown at once, with no countdown. True
// when act ran.
bool power_off_after_countdown(QWidget* owner, const std::function<QString()>& check,
                               const std::function<QString()>& act, int seconds = kPowerOffCountdownSeconds);

}  // namespace pagehaul
