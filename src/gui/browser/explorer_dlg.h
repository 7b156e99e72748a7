#pragma once
// The built-in browser: a top-level window with a navigation toolbar, an address
// box, a strip of up to 20 tabs and one page view per tab. It is created hidden
// at start-up, shown by OpenAddress ("在线浏览") and hidden again by Escape, by
// an "app:ok" link or by its close box (which also discards every tab).
//
// GUI thread only.
#include <QDialog>
#include <QString>

#include "browser/browser_ids.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTabBar;
class QToolBar;

namespace pagehaul {

class CHtmlCtrl;

inline constexpr int kMaxTabs = 20;
inline constexpr char kBlankTabText[] = "空白页";
inline constexpr char kAddressLabel[] = "地址";
inline constexpr char kTabLimitReached[] = "最多只能打开%1个标签页。请先关闭不用的标签页，再打开新的。";
inline constexpr char kNotDownloadable[] = "只能下载网上的网页（以http://或https://开头的网址）。";

class CExplorerDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CExplorerDlg(QWidget* parent = nullptr);
  ~CExplorerDlg() override;

  // "在线浏览": shows the address (empty: about:blank) in the current tab, creating
  // a first tab when the close box discarded them all, then shows the window.
  void OpenAddress(const QString& address);

  // Runs one command of the window.
  void run_command(BrowserCommand command);

  // The address of the page the current tab shows (where its navigation has
  // led), or the one last requested while nothing has loaded yet.
  QString shown_address() const;

 Q_SIGNALS:
  // "下载此页": the main window downloads this address with its own kinds and
  // depth. GUI thread.
  void download_requested(const QString& address);

 public:
  // The host "主页" opens, a bare host name; the maker's site unless set.
  void set_home_host(const QString& host) { home_host_ = host; }
  const QString& home_host() const { return home_host_; }

  // State, as the window's commands see it.
  int tab_count() const { return tab_count_; }
  bool reuse() const { return reuse_; }
  CHtmlCtrl* first_view() const { return first_; }
  CHtmlCtrl* current_view() const { return current_; }
  // The view at a tab position, or null.
  CHtmlCtrl* view_at(int position) const;
  QComboBox* address_box() const { return address_box_; }
  QTabBar* tab_strip() const { return tabs_; }
  QToolBar* toolbar() const { return toolbar_; }
  QPushButton* close_tab_button() const { return close_tab_; }

  // Lays the controls out for a client area of w x h pixels.
  void apply_layout(int w, int h);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void create_toolbar();
  void create_first_tab();
  CHtmlCtrl* create_view();
  // A new tab right of the current one, made current; null (and the user
  // told why) when kMaxTabs are open.
  CHtmlCtrl* open_tab();
  void download_shown_page();
  void open_typed_address();
  void switch_to(int position);
  void show_only(CHtmlCtrl* view);
  void close_current_tab();
  void go_home();
  // Close box and destruction: every view deleted, every tab removed.
  void discard_tabs();
  void apply_layout();

  QToolBar* toolbar_ = nullptr;
  QLabel* address_label_ = nullptr;
  QComboBox* address_box_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QPushButton* close_tab_ = nullptr;

  int tab_count_ = 0;
  bool reuse_ = false;
  CHtmlCtrl* first_ = nullptr;
  CHtmlCtrl* current_ = nullptr;
  QString home_host_;
};

}  // namespace pagehaul
