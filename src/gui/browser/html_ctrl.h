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

class QTabBar;

namespace pagehaul {

// Texts and limits of the page views.
inline constexpr char kBlankAddress[] = "about:blank";
// A tab text is cut to this many bytes (UTF-8, never inside a character).
inline constexpr int kTabTextMaxBytes = 2047;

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

 private:
  QTabBar* tabs_;
  QString stored_address_;
  CHtmlCtrl* previous_ = nullptr;
  CHtmlCtrl* next_ = nullptr;
  bool silent_ = false;
};

// The browser window's page view: "app:ok" (any letter case) sends the OK
// command to the window, which hides it with its tabs kept.
class CMyHtmlCtrl : public CHtmlCtrl {
  Q_OBJECT
 public:
  // command: the browser window's command handler.
  CMyHtmlCtrl(QTabBar* tabs, QWidget* parent, std::function<void(BrowserCommand command)> command);

  void HandleAppLink(const QString& rest) override;

 private:
  std::function<void(BrowserCommand)> command_;
};

}  // namespace pagehaul
