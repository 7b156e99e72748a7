#pragma once
// The page views of the built-in browser: CHtmlCtrl hosts one web page in a tab
// of the browser window, CMyHtmlCtrl adds the browser window's reaction to
// "app:" links. The views of a window form a doubly linked list in tab order;
// the browser window owns them and deletes them.
//
// GUI thread only.
#include <QString>
#include <QWebEngineView>
#include <functional>

#include "browser/browser_ids.h"

class QMenu;
class QTabBar;

namespace pagehaul {

// Texts and limits of the page views.
inline constexpr char kBlankAddress[] = "about:blank";
// A tab text is cut to this many bytes (UTF-8, never inside a character).
inline constexpr int kTabTextMaxBytes = 2047;
inline constexpr char kDownloadPageText[] = "下载此页";

// The address a typed text stands for: "app:" and "about:" texts as they are,
// everything else as a user would type it into a browser ("example.com" is
// http://example.com).
QUrl address_url(const QString& text);
// Cuts text to at most max_bytes of UTF-8 without splitting a character.
QString cut_to_bytes(const QString& text, int max_bytes);

class CHtmlCtrl : public QWebEngineView {
  Q_OBJECT
 public:
  // tabs: the tab strip whose tab shows this view's title.
  CHtmlCtrl(QTabBar* tabs, QWidget* parent);
  ~CHtmlCtrl() override;

  // Loads the address (see address_url). The stored address is not changed.
  void navigate(const QString& address);

  // The address last requested for this tab by the browser window's own
  // operations; links followed inside the page do not change it.
  const QString& stored_address() const { return stored_address_; }
  void set_stored_address(const QString& address) { stored_address_ = address; }

  CHtmlCtrl* previous() const { return previous_; }
  CHtmlCtrl* next() const { return next_; }
  void set_previous(CHtmlCtrl* view) { previous_ = view; }
  void set_next(CHtmlCtrl* view) { next_ = view; }
  // Number of views before this one: its tab's position.
  int position() const;

  // Silent mode: no dialogs of the page's own (script alerts, questions, file
  // choosers). Switched on by the first navigation.
  bool silent() const { return silent_; }

  // Before every navigation, whatever started it (typed, link, script, redirect):
  // "app:" addresses are cancelled and their rest goes to HandleAppLink; every
  // navigation then switches silent mode on. Answers whether it may go on.
  virtual bool BeforeNavigate(const QUrl& url);
  // The page's title changed: it becomes the text of this view's tab.
  virtual void OnTitleChange(const QString& title);
  // An "app:" link with its rest after the colon. Nothing here.
  virtual void HandleAppLink(const QString& rest);

  // The page asks for a new tab or window ("在新标签页中打开链接", a link
  // with a target, window.open): the handler gives the view that loads it, or
  // null when none can be opened.
  void set_new_view_handler(std::function<CHtmlCtrl*()> handler) { new_view_ = std::move(handler); }
  // The right-click menu as it pops up at a point of the page: the web
  // engine's own entries (in the program's language), with this view's
  // changes (add_page_actions). The caller owns it.
  QMenu* context_menu();

 protected:
  QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Changes the engine's right-click menu; nothing here.
  virtual void add_page_actions(QMenu* menu);

 private:
  QTabBar* tabs_;
  QString stored_address_;
  CHtmlCtrl* previous_ = nullptr;
  CHtmlCtrl* next_ = nullptr;
  bool silent_ = false;
  std::function<CHtmlCtrl*()> new_view_;
};

// The browser window's page view: "app:ok" (any letter case) sends the OK
// command to the window, which hides it with its tabs kept; its right-click
// menu carries "下载此页".
class CMyHtmlCtrl : public CHtmlCtrl {
  Q_OBJECT
 public:
  // command: the browser window's command handler.
  CMyHtmlCtrl(QTabBar* tabs, QWidget* parent, std::function<void(BrowserCommand command)> command);

  void HandleAppLink(const QString& rest) override;

 protected:
  // "下载此页" in place of the engine's "save page": the program saves pages
  // by downloading them.
  void add_page_actions(QMenu* menu) override;

 private:
  std::function<void(BrowserCommand)> command_;
};

}  // namespace pagehaul
