#pragma once
// Hands a folder, file, web or mail address to the desktop's default handler
// (xdg-open) and tells when the desktop has none: the opener is missing, cannot
// start, or ends in failure. GUI thread only.
#include <QObject>
#include <QString>
#include <QUrl>

namespace pagehaul {

// The message shown when nothing on the desktop opened a target.
inline constexpr char kNoHandler[] = "桌面上没有可以打开它的程序：\n%1";

class DesktopOpener : public QObject {
  Q_OBJECT
 public:
  // program: the opener to run with the address as its one argument.
  explicit DesktopOpener(QString program = QStringLiteral("xdg-open"), QObject* parent = nullptr);

  // Starts the opener and returns at once; failed() follows if it fails.
  void open(const QUrl& url);

  // The text of the message for a target nothing opened.
  static QString no_handler_text(const QUrl& url);

 Q_SIGNALS:
  void failed(const QUrl& url);

 private:
  QString program_;
};

}  // namespace pagehaul
