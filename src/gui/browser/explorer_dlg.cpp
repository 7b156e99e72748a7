#include "browser/explorer_dlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolBar>

#include "browser/browser_pictures.h"
#include "browser/html_ctrl.h"
#include "mainwindow/main_texts.h"
#include "ui/maker_site.h"
#include "ui/true_color_toolbar.h"

namespace pagehaul {
namespace {

constexpr int kButtonSize = 53;
constexpr QSize kInitialSize(1000, 720);
constexpr QSize kMinimumSize(320, 240);

struct ToolButton {
  BrowserCommand command;
  const char* text;
};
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

  resize(kInitialSize);
  create_first_tab();
}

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
    if (i < images.size()) action->setIcon(QIcon(images[i]));
  }
  // The toolbar carries its buttons' commands as numbers.
  connect(bar, &CTrueColorToolBar::command, this,
          [this](int command) { run_command(static_cast<BrowserCommand>(command)); });
  bar->adjustSize();
}

CHtmlCtrl* CExplorerDlg::create_view() {
  auto* view = new CMyHtmlCtrl(tabs_, this, [this](BrowserCommand command) { run_command(command); });
  view->setObjectName(QString::number(static_cast<int>(BrowserControl::kPageView)));
  view->show();
  return view;
}

void CExplorerDlg::create_first_tab() {
  {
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
  return position >= 0 ? view : nullptr;
}

void CExplorerDlg::OpenAddress(const QString& address) {
  if (!first_) create_first_tab();
  const QString target = address.isEmpty() ? QString::fromUtf8(kBlankAddress) : address;
  current_->navigate(target);
  current_->set_stored_address(target);
  address_box_->setEditText(current_->stored_address());
  reuse_ = false;
  show();
  raise();
  activateWindow();
}

void CExplorerDlg::run_command(BrowserCommand command) {
  switch (command) {
    case BrowserCommand::kOk:
      accept();
      return;
    case BrowserCommand::kCloseTab:
      close_current_tab();
      return;
    case BrowserCommand::kHome:
      go_home();
      return;
    default:
      break;
  }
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

void CExplorerDlg::open_typed_address() {
  QString address = address_box_->currentText();
  if (address.isEmpty()) address = QString::fromUtf8(kBlankAddress);
  if (tab_count_ >= kMaxTabs || !current_) return;
  int i = tabs_->currentIndex();
  if (i < 0) i = 0;
  if (reuse_) {
    reuse_ = false;
  } else {
    CHtmlCtrl* view = create_view();
    view->set_previous(current_);
    view->set_next(current_->next());
    if (current_->next()) current_->next()->set_previous(view);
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
  }
  current_->navigate(address);
  current_->set_stored_address(address);
  apply_layout();
  tabs_->setFocus();
}

void CExplorerDlg::switch_to(int position) {
  if (position < 0 || position >= tab_count_) return;
  CHtmlCtrl* view = view_at(position);
  if (!view) return;
  show_only(view);
  current_ = view;
  address_box_->setEditText(view->stored_address());
}

void CExplorerDlg::show_only(CHtmlCtrl* shown) {
  for (CHtmlCtrl* v = first_; v; v = v->next())
    if (v != shown) v->hide();
  if (shown) shown->show();
}

void CExplorerDlg::close_current_tab() {
  if (!current_) return;
  current_->stop();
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
    const QSignalBlocker block(tabs_);
    tabs_->removeTab(i);
  }
  --tab_count_;
  CHtmlCtrl* shown = closed->previous() ? closed->previous() : closed->next();
  const int at = closed->previous() ? i - 1 : i;
  if (closed->previous()) closed->previous()->set_next(closed->next());
  if (closed->next()) closed->next()->set_previous(closed->previous());
  if (first_ == closed) first_ = closed->next();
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

void CExplorerDlg::apply_layout(int w, int h) {
  toolbar_->setGeometry(0, 0, w, toolbar_->sizeHint().height());
  const int box_height = address_box_->sizeHint().height();
  address_label_->setGeometry(10, 65, 38, box_height);
  address_box_->setGeometry(50, 65, w - 52, box_height);
  tabs_->setGeometry(2, 93, w - 4, 22);
  for (CHtmlCtrl* v = first_; v; v = v->next()) v->setGeometry(2, 115, w - 4, h - 117);
  close_tab_->setGeometry(w - 24, 86, 12, 12);
  close_tab_->raise();
}

void CExplorerDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (current_) apply_layout();
}

void CExplorerDlg::keyPressEvent(QKeyEvent* event) {
  // Enter is never the dialog's default button here.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool CExplorerDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == address_box_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      open_typed_address();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CExplorerDlg::closeEvent(QCloseEvent* event) {
  discard_tabs();
  QDialog::closeEvent(event);
}

}  // namespace pagehaul
