#pragma once
// The maker's web site and e-mail address. They live under a reserved example
// domain so that no third party's site is ever opened by the program.
#include <QString>

namespace pagehaul::maker {

inline constexpr char kSiteHost[] = "pagehaul.example";
inline constexpr char kEmail[] = "mail@pagehaul.example";

// "http://" + host + "/": what "我的网站", "了解更多" and the contact box link open.
inline QString site_address() { return QStringLiteral("http://") + QString::fromUtf8(kSiteHost) + QStringLiteral("/"); }
inline QString mail_address() { return QStringLiteral("mailto:") + QString::fromUtf8(kEmail); }
// The welcome line in the last part of the main window's status bar.
inline QString welcome_line() { return QString::fromUtf8("欢迎访问 ") + QString::fromUtf8(kSiteHost); }

}  // namespace pagehaul::maker
