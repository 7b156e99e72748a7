/*
 * Runs the built-in browser window: toolbar buttons, the close-tab button and commands from the
 * pages all arrive at run_command, which acts on the current tab. The page views form a doubly
 * linked list from first_, kept in the same order as the tabs of the strip, so a tab's position
 * finds its view by counting along the list. tab_count_, current_ and the strip's selection must
 * change together; code that inserts or removes tabs blocks the strip's signals meanwhile, so that
 * switch_to never sees a half-made change. reuse_ says that the next typed address goes into the
 * current tab instead of a new one. After the close box the list is empty until OpenAddress builds
 * a first tab again.
 */
#include "browser/explorer_dlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolBar>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "browser/browser_pictures.h"
#include "browser/html_ctrl.h"
#include "mainwindow/main_texts.h"
#include "ui/maker_site.h"
#include "ui/true_color_toolbar.h"

namespace pagehaul {
namespace {

// Leaves 12 pixels above the address row, which apply_layout fixes at y = 65; larger buttons need
// that row moved too.
constexpr int kButtonSize = 53;
constexpr QSize kInitialSize(1000, 720);
constexpr QSize kMinimumSize(320, 240);

struct ToolButton {
  BrowserCommand command;
  const char* text;
};
// Entry i takes picture i of browser_toolbar_strip, so this order and the switch there must change
// together; kHome, the last, gets picture 4.
constexpr ToolButton kToolButtons[] = {
    {BrowserCommand::kBack, "后退"},   {BrowserCommand::kForward, "前进"}, {BrowserCommand::kStop, texts::kStop},
    {BrowserCommand::kReload, "刷新"}, {BrowserCommand::kHome, "主页"},
};

}  // namespace

CExplorerDlg::CExplorerDlg(QWidget* parent) : QDialog(parent), home_host_(QString::fromUtf8(maker::kSiteHost)) {
  setObjectName(QStringLiteral("133"));
  setWindowTitle(QString::fromUtf8(texts::kTitle));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  setMinimumSize(kMinimumSize);

  create_toolbar();

  address_label_ = new QLabel(QString::fromUtf8(kAddressLabel), this);
  address_box_ = new QComboBox(this);
  address_box_->setObjectName(QString::number(static_cast<int>(BrowserControl::kAddressBox)));
  address_box_->setEditable(true);
  // Otherwise Enter would add the typed text to the drop-down list.
  address_box_->setInsertPolicy(QComboBox::NoInsert);
  // The box holds the keyboard focus for its line edit (the edit's focus proxy)
  // and hands it the keys itself, past any filter on the edit: Enter is caught
  // on the box.
  address_box_->installEventFilter(this);

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QString::number(static_cast<int>(BrowserControl::kTabStrip)));
  tabs_->setExpanding(false);
  tabs_->setElideMode(Qt::ElideRight);
  tabs_->setUsesScrollButtons(true);
  tabs_->setDrawBase(false);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { switch_to(index); });

  close_tab_ = new QPushButton(this);
  close_tab_->setObjectName(QString::number(static_cast<int>(BrowserCommand::kCloseTab)));
  close_tab_->setIcon(QPixmap::fromImage(close_tab_bitmap()));
  close_tab_->setIconSize(QSize(8, 7));
  close_tab_->setFlat(true);
  // Enter must never press it: the window consumes Enter itself.
  close_tab_->setAutoDefault(false);
  close_tab_->setDefault(false);
  close_tab_->setFocusPolicy(Qt::NoFocus);
  connect(close_tab_, &QPushButton::clicked, this, [this] { run_command(BrowserCommand::kCloseTab); });

  // "Save page" (the engine's own, from a menu or a key) downloads the page
  // the program's way instead.
  connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested, this,
          [this](QWebEngineDownloadRequest* request) {
            if (!request->isSavePageDownload()) return;
            // The profile can serve pages outside this window, so the request is matched against
            // the window's own views and left alone when none fits.
            for (CHtmlCtrl* v = first_; v; v = v->next()) {
              if (v->page() != request->page()) continue;
              request->cancel();
              run_command(BrowserCommand::kDownloadPage);
              return;
            }
          });

  // Sized before the first tab exists, so that create_first_tab lays the controls out for 1000 x
  // 720.
  resize(kInitialSize);
  create_first_tab();
}

// Runs while the child widgets still exist, which discard_tabs needs: it empties the tab strip as
// well as deleting the views.
CExplorerDlg::~CExplorerDlg() { discard_tabs(); }

void CExplorerDlg::create_toolbar() {
  auto* bar = new CTrueColorToolBar(true, this);
  toolbar_ = bar;
  // One strip serves the normal, hot and disabled images alike.
  const std::vector<QPixmap> images = CTrueColorToolBar::build_image_list(browser_toolbar_strip(), kBrowserImageSize);
  bar->set_button_size(QSize(kButtonSize, kButtonSize));
  bar->setIconSize(QSize(kBrowserImageSize, kBrowserImageSize));
  for (std::size_t i = 0; i < std::size(kToolButtons); ++i) {
    const ToolButton& b = kToolButtons[i];
    QAction* action = bar->add_command(static_cast<int>(b.command), QString::fromUtf8(b.text), static_cast<int>(i));
    // A strip that yields fewer pictures than there are buttons leaves the rest without an icon
    // instead of reading past the end.
    if (i < images.size()) action->setIcon(QIcon(images[i]));
  }
  // The toolbar carries its buttons' commands as numbers.
  connect(bar, &CTrueColorToolBar::command, this,
          [this](int command) { run_command(static_cast<BrowserCommand>(command)); });
  // This picture is not part of the strip, hence the image index -1 and the icon set by hand.
  QAction* download =
      bar->add_command(static_cast<int>(BrowserCommand::kDownloadPage), QString::fromUtf8(kDownloadPageText), -1);
  download->setIcon(QIcon(QPixmap::fromImage(download_page_picture())));
  bar->adjustSize();
}

// Makes a view and connects it, but does not link, count or place it: the caller must put it in
// the list and call apply_layout.
CHtmlCtrl* CExplorerDlg::create_view() {
  auto* view = new CMyHtmlCtrl(tabs_, this, [this](BrowserCommand command) { run_command(command); });
  view->setObjectName(QString::number(static_cast<int>(BrowserControl::kPageView)));
  // The address box follows the page wherever it goes: a link, 后退, 前进, a
  // redirect. The tab keeps where it stands for when it is shown again.
  connect(view, &QWebEngineView::urlChanged, this, [this, view](const QUrl& url) {
    // An empty URL would wipe the address kept for the tab.
    if (url.isEmpty()) return;
    view->set_stored_address(url.toString());
    // A page loading in a background tab must not overwrite the box; switch_to shows its stored
    // address later.
    if (view == current_) address_box_->setEditText(view->stored_address());
  });
  view->set_new_view_handler([this] { return open_tab(); });
  view->show();
  return view;
}

// Expects an empty list and an empty strip, as in the constructor or after discard_tabs. The blank
// tab is marked for reuse, so the first typed address fills it.
void CExplorerDlg::create_first_tab() {
  {
    // The first tab inserted becomes current at once and would signal that before its view exists.
    const QSignalBlocker block(tabs_);
    tabs_->insertTab(0, QString::fromUtf8(kBlankTabText));
  }
  tab_count_ = 1;
  reuse_ = true;
  CHtmlCtrl* view = create_view();
  first_ = current_ = view;
  view->set_stored_address(QString::fromUtf8(kBlankAddress));
  address_box_->setEditText(view->stored_address());
  apply_layout();
}

CHtmlCtrl* CExplorerDlg::view_at(int position) const {
  CHtmlCtrl* view = first_;
  for (int i = 0; view && i < position; ++i) view = view->next();
  // A negative position skips the loop and would otherwise return the first view; one past the end
  // has already run to null.
  return position >= 0 ? view : nullptr;
}

void CExplorerDlg::OpenAddress(const QString& address) {
  if (!first_) create_first_tab();
  const QString target = address.isEmpty() ? QString::fromUtf8(kBlankAddress) : address;
  current_->navigate(target);
  // The requested text stands in until urlChanged reports where the page really went.
  current_->set_stored_address(target);
  address_box_->setEditText(current_->stored_address());
  // The tab now holds a page, so the next typed address opens a tab of its own.
  reuse_ = false;
  show();
  raise();
  activateWindow();
}

void CExplorerDlg::run_command(BrowserCommand command) {
  switch (command) {
    case BrowserCommand::kOk:
      // Hides the window without a close event, so the tabs survive.
      accept();
      return;
    case BrowserCommand::kCloseTab:
      close_current_tab();
      return;
    case BrowserCommand::kHome:
      go_home();
      return;
    case BrowserCommand::kDownloadPage:
      download_shown_page();
      return;
    default:
      break;
  }
  // The commands below act on a view, and there is none once the close box has discarded the tabs.
  if (!current_) return;
  // The engine ignores these where they cannot apply (no history, nothing loading).
  switch (command) {
    case BrowserCommand::kBack:
      current_->back();
      break;
    case BrowserCommand::kForward:
      current_->forward();
      break;
    case BrowserCommand::kStop:
      current_->stop();
      break;
    case BrowserCommand::kReload:
      current_->reload();
      break;
    default:
      break;
  }
}

void CExplorerDlg::go_home() {
  reuse_ = false;
  if (!current_) return;
  current_->navigate(home_host_);
  current_->set_stored_address(home_host_);
  address_box_->setEditText(home_host_);
}

// Links the new view in just after current_ and inserts its tab at the matching index. With A, B,
// C and B current at index 1, the new view goes between B and C and its tab gets index 2. The
// limit is checked before anything is created, so a refusal changes nothing.
CHtmlCtrl* CExplorerDlg::open_tab() {
  if (!current_) return nullptr;
  if (tab_count_ >= kMaxTabs) {
    QMessageBox box(QMessageBox::Information, windowTitle(), QString::fromUtf8(kTabLimitReached).arg(kMaxTabs),
                    QMessageBox::Ok, this);
    box.button(QMessageBox::Ok)->setText(QString::fromUtf8(texts::kButtonOk));
    box.exec();
    return nullptr;
  }
  int i = tabs_->currentIndex();
  if (i < 0) i = 0;
  CHtmlCtrl* view = create_view();
  view->set_previous(current_);
  view->set_next(current_->next());
  if (current_->next()) current_->next()->set_previous(view);
  // Must come after the lines above, which still read the old next view from current_.
  current_->set_next(view);
  ++tab_count_;
  current_ = view;
  ++i;
  {
    const QSignalBlocker block(tabs_);
    tabs_->insertTab(i, QString::fromUtf8(kBlankTabText));
    tabs_->setCurrentIndex(i);
  }
  show_only(view);
  reuse_ = false;
  apply_layout();
  return view;
}

// Enter in the address box. In a fresh window the first address loads in the blank tab and clears
// reuse_; the second opens a new tab. At the tab limit nothing is loaded and the current page
// stays.
void CExplorerDlg::open_typed_address() {
  QString address = address_box_->currentText();
  if (address.isEmpty()) address = QString::fromUtf8(kBlankAddress);
  if (!current_) return;
  if (reuse_) {
    reuse_ = false;
  } else if (!open_tab()) {
    return;
  }
  // When a tab was opened, open_tab has already made it current_, so this loads into the new one.
  current_->navigate(address);
  current_->set_stored_address(address);
  address_box_->setEditText(address);
  apply_layout();
  tabs_->setFocus();
}

QString CExplorerDlg::shown_address() const {
  if (!current_) return {};
  const QUrl url = current_->url();
  return url.isEmpty() ? current_->stored_address() : url.toString();
}

void CExplorerDlg::download_shown_page() {
  const QString address = shown_address();
  const QUrl url = address_url(address);
  if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
    QMessageBox box(QMessageBox::Information, windowTitle(), QString::fromUtf8(kNotDownloadable), QMessageBox::Ok,
                    this);
    box.button(QMessageBox::Ok)->setText(QString::fromUtf8(texts::kButtonOk));
    box.exec();
    return;
  }
  Q_EMIT download_requested(url.toString());
}

// Reached when the selected tab changes with signals unblocked. It relies on the strip and the
// list having the same order, so tabs must not be made movable without reordering the views too.
void CExplorerDlg::switch_to(int position) {
  if (position < 0 || position >= tab_count_) return;
  CHtmlCtrl* view = view_at(position);
  if (!view) return;
  show_only(view);
  current_ = view;
  address_box_->setEditText(view->stored_address());
}

// All views occupy the same rectangle, so one at most may be visible; null hides them all.
void CExplorerDlg::show_only(CHtmlCtrl* shown) {
  for (CHtmlCtrl* v = first_; v; v = v->next())
    if (v != shown) v->hide();
  if (shown) shown->show();
}

void CExplorerDlg::close_current_tab() {
  if (!current_) return;
  current_->stop();
  // The last tab is never removed, only blanked and marked for reuse, so the open window keeps a
  // current view.
  if (tab_count_ == 1) {
    reuse_ = true;
    current_->navigate(QString::fromUtf8(kBlankAddress));
    current_->set_stored_address(QString::fromUtf8(kBlankAddress));
    tabs_->setTabText(0, QString::fromUtf8(kBlankAddress));
    return;
  }
  CHtmlCtrl* closed = current_;
  const int i = closed->position();
  {
    // Removing the current tab makes the strip select another and signal it, while the list still
    // holds the closed view.
    const QSignalBlocker block(tabs_);
    tabs_->removeTab(i);
  }
  --tab_count_;
  // The left neighbour takes over, or the right one when the first tab closes. Closing index 2
  // shows index 1; closing index 0 shows the old index 1, which has become 0 because the strip has
  // already dropped the tab.
  CHtmlCtrl* shown = closed->previous() ? closed->previous() : closed->next();
  const int at = closed->previous() ? i - 1 : i;
  if (closed->previous()) closed->previous()->set_next(closed->next());
  if (closed->next()) closed->next()->set_previous(closed->previous());
  if (first_ == closed) first_ = closed->next();
  // Cleared before the delete, so that anything running meanwhile finds no current view rather
  // than a dangling one.
  current_ = nullptr;
  delete closed;
  show_only(shown);
  {
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(at);
  }
  current_ = shown;
  address_box_->setEditText(shown->stored_address());
}

void CExplorerDlg::discard_tabs() {
  CHtmlCtrl* view = first_;
  // The members are cleared before any view is deleted, and each next pointer is read before its
  // view goes.
  first_ = current_ = nullptr;
  while (view) {
    CHtmlCtrl* next = view->next();
    delete view;
    view = next;
  }
  tab_count_ = 0;
  if (tabs_) {
    const QSignalBlocker block(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(0);
  }
}

void CExplorerDlg::apply_layout() {
  const QSize client = size();
  apply_layout(client.width(), client.height());
}

// At 1000 x 720 the strip covers y = 93 to 115 and the views start there, 996 wide and 603 high,
// leaving 2 pixels at the bottom. Hidden views are sized too, so switching tabs needs no new
// layout.
void CExplorerDlg::apply_layout(int w, int h) {
  toolbar_->setGeometry(0, 0, w, toolbar_->sizeHint().height());
  const int box_height = address_box_->sizeHint().height();
  address_label_->setGeometry(10, 65, 38, box_height);
  address_box_->setGeometry(50, 65, w - 52, box_height);
  tabs_->setGeometry(2, 93, w - 4, 22);
  for (CHtmlCtrl* v = first_; v; v = v->next()) v->setGeometry(2, 115, w - 4, h - 117);
  close_tab_->setGeometry(w - 24, 86, 12, 12);
  // The button ends at y = 98 and so overlaps the top 5 pixels of the strip; it must stay above
  // it.
  close_tab_->raise();
}

void CExplorerDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Without a tab the layout waits: create_first_tab does it for the size of that moment.
  if (current_) apply_layout();
}

void CExplorerDlg::keyPressEvent(QKeyEvent* event) {
  // Enter is never the dialog's default button here.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  // Escape goes on to QDialog, which hides the window and keeps the tabs.
  QDialog::keyPressEvent(event);
}

bool CExplorerDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == address_box_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      open_typed_address();
      // Consumed, so the box does not handle Enter a second time.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Deleting the views here ends their pages along with the window, instead of leaving them running
// while it is hidden.
void CExplorerDlg::closeEvent(QCloseEvent* event) {
  discard_tabs();
  QDialog::closeEvent(event);
}

}  // namespace pagehaul
