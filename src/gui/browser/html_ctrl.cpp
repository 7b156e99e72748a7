/*
 * Hosts web pages in tabbed views and decides what a page may do to the program. HtmlPage sends
 * each navigation request to its view's BeforeNavigate, which cancels "app:" links and posts their
 * rest to the virtual HandleAppLink; CMyHtmlCtrl turns "ok" into a window command. Titles reach
 * the tab strip through the views' linked list, since a view finds its tab by counting its
 * predecessors. The list therefore has to match the tab order whenever a title changes.
 */
#include "browser/html_ctrl.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "browser/app_scheme.h"

namespace pagehaul {
namespace {

// The page of a view: asks the view before each navigation and keeps quiet in
// silent mode.
class HtmlPage : public QWebEnginePage {
 public:
  HtmlPage(QWebEngineProfile* profile, CHtmlCtrl* view) : QWebEnginePage(profile, view), view_(view) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override { return view_->BeforeNavigate(url); }
  void javaScriptAlert(const QUrl& origin, const QString& msg) override {
    if (!view_->silent()) QWebEnginePage::javaScriptAlert(origin, msg);
  }
  bool javaScriptConfirm(const QUrl& origin, const QString& msg) override {
    // False is what Cancel gives, so a silent page's script carries on as if the user had
    // declined.
    return view_->silent() ? false : QWebEnginePage::javaScriptConfirm(origin, msg);
  }
  bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& value, QString* result) override {
    return view_->silent() ? false : QWebEnginePage::javaScriptPrompt(origin, msg, value, result);
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override {
    if (!view_->silent()) QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
  }
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& old, const QStringList& types) override {
    return view_->silent() ? QStringList() : QWebEnginePage::chooseFiles(mode, old, types);
  }

 private:
  CHtmlCtrl* view_;
};

}  // namespace

QUrl address_url(const QString& text) {
  if (text.startsWith(QLatin1String("app:"), Qt::CaseInsensitive) ||
      text.startsWith(QLatin1String("about:"), Qt::CaseInsensitive))
    return QUrl(text);
  // Empty or unparsable text gives an invalid QUrl.
  return QUrl::fromUserInput(text);
}

QString cut_to_bytes(const QString& text, int max_bytes) {
  if (text.toUtf8().size() <= max_bytes) return text;
  QString out;
  int bytes = 0;
  for (int i = 0; i < text.size();) {
    // A surrogate pair is taken as one piece, since halving it would leave invalid text.
    const int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString piece = text.mid(i, len);
    const int piece_bytes = static_cast<int>(piece.toUtf8().size());
    // With "a下载" and a limit of 5, "a" makes 1 byte and "下" 4; "载" would make 7, so the result is
    // "a下".
    if (bytes + piece_bytes > max_bytes) break;
    out += piece;
    bytes += piece_bytes;
    i += len;
  }
  return out;
}

CHtmlCtrl::CHtmlCtrl(QTabBar* tabs, QWidget* parent) : QWebEngineView(parent), tabs_(tabs) {
  QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
  install_app_scheme_handler(profile);
  // The page is a child of the view, so the view pointer it keeps needs no cleanup.
  setPage(new HtmlPage(profile, this));
  connect(this, &QWebEngineView::titleChanged, this, [this](const QString& title) { OnTitleChange(title); });
}

// The page goes with the view (it is the view's child); nothing else to release.
CHtmlCtrl::~CHtmlCtrl() = default;

void CHtmlCtrl::navigate(const QString& address) { load(address_url(address)); }

int CHtmlCtrl::position() const {
  int n = 0;
  // The third view passes two predecessors and gets 2; the first gets 0.
  for (const CHtmlCtrl* v = previous_; v; v = v->previous_) ++n;
  return n;
}

bool CHtmlCtrl::BeforeNavigate(const QUrl& url) {
  bool go_on = true;
  if (url.scheme().compare(QLatin1String(kAppScheme), Qt::CaseInsensitive) == 0) {
    go_on = false;
    // Everything after the first colon, as the page wrote it.
    const QString whole = url.toString();
    // "app:ok" leaves "ok".
    const QString rest = whole.mid(whole.indexOf(QLatin1Char(':')) + 1);
    // Acted on after the engine's callback has returned: the handler may hide
    // or change the window.
    QTimer::singleShot(0, this, [self = QPointer<CHtmlCtrl>(this), rest] {
      if (self) self->HandleAppLink(rest);
    });
  }
  // Set for cancelled "app:" navigations too, and never reset: once a view has navigated, its
  // page's dialogs stay off.
  silent_ = true;
  return go_on;
}

void CHtmlCtrl::OnTitleChange(const QString& title) {
  if (!tabs_) return;
  const int at = position();
  // A view linked into the list before its tab exists has no text to set: position 2 with two tabs
  // is skipped.
  if (at < tabs_->count()) tabs_->setTabText(at, cut_to_bytes(title, kTabTextMaxBytes));
}

void CHtmlCtrl::HandleAppLink(const QString&) {}

// Without a handler the answer is null and the page's request opens nothing.
QWebEngineView* CHtmlCtrl::createWindow(QWebEnginePage::WebWindowType) { return new_view_ ? new_view_() : nullptr; }

QMenu* CHtmlCtrl::context_menu() {
  QMenu* menu = createStandardContextMenu();
  // Virtual, so a derived view's entries are in the menu before any caller sees it.
  add_page_actions(menu);
  return menu;
}

void CHtmlCtrl::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = context_menu();
  // popup() returns at once, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose, true);
  menu->popup(event->globalPos());
}

void CHtmlCtrl::add_page_actions(QMenu*) {}

CMyHtmlCtrl::CMyHtmlCtrl(QTabBar* tabs, QWidget* parent, std::function<void(BrowserCommand)> command)
    : CHtmlCtrl(tabs, parent), command_(std::move(command)) {}

void CMyHtmlCtrl::add_page_actions(QMenu* menu) {
  // Owned by the menu and deleted with it.
  auto* download = new QAction(QString::fromUtf8(kDownloadPageText), menu);
  download->setObjectName(QString::number(static_cast<int>(BrowserCommand::kDownloadPage)));
  connect(download, &QAction::triggered, this, [this] {
    if (command_) command_(BrowserCommand::kDownloadPage);
  });
  QAction* save = page()->action(QWebEnginePage::SavePage);
  if (menu->actions().contains(save)) {
    // Inserted before the save entry is removed, because that entry marks the place. Removing it
    // only takes it out of this menu; the page keeps its action.
    menu->insertAction(save, download);
    menu->removeAction(save);
  } else {
    if (!menu->isEmpty()) menu->addSeparator();
    menu->addAction(download);
  }
}

void CMyHtmlCtrl::HandleAppLink(const QString& rest) {
  // The whole rest must match: "OK" counts, "ok/" does not.
  if (rest.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0 && command_) command_(BrowserCommand::kOk);
}

}  // namespace pagehaul
