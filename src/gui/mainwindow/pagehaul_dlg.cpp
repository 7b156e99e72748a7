#include "mainwindow/pagehaul_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "engine/address_naming.h"
#include "floating/suspend_dlg.h"
#include "help/tutorial.h"
#include "mainwindow/command_ids.h"
#include "mainwindow/desktop_notifier.h"
#include "mainwindow/dialog_units.h"
#include "mainwindow/gui_window_port.h"
#include "mainwindow/main_menu.h"
#include "mainwindow/main_texts.h"
#include "mainwindow/option_images.h"
#include "mainwindow/session_view.h"
#include "mainwindow/skins.h"
#include "mainwindow/status_bar.h"
#include "mainwindow/tray_icon.h"
#include "search/search_entries.h"
#include "settings/history.h"
#include "settings/settings_store.h"
#include "ui/about_dlg.h"
#include "ui/contact_dlg.h"
#include "ui/maker_site.h"
#include "ui/pictures.h"
#include "ui/super_button.h"
#include "ui/true_color_toolbar.h"

namespace pagehaul {
namespace {

constexpr QSize kInitialSize(868, 652);
constexpr QSize kMinimumSize(868, 652);
constexpr QSize kMaximumSize(3200, 2400);
constexpr int kStatusPart0Right = 100;
constexpr int kStatusPart1Right = 600;
constexpr int kStatusHeight = 20;
constexpr int kAddressMax = 1999;  // characters of the 2000-byte address buffer
constexpr int kDepthItems = 10;    // "0".."9", then "不限"

QString qs(const std::string& text) { return QString::fromStdString(text); }
QString qs(const char* text) { return QString::fromUtf8(text); }

// The client area of the dialog, below the menu bar: it paints the option images
// and lays the controls out whenever its size changes.
class ClientArea : public QWidget {
 public:
  ClientArea(CPagehaulDlg* dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {
    setObjectName(QStringLiteral("102"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paint_option_images(painter);
  }
  void resizeEvent(QResizeEvent*) override { dialog_->layout_controls(width(), height()); }

 private:
  CPagehaulDlg* dialog_;
};

template <class T>
T* with_id(T* widget, ids::Control id) {
  widget->setObjectName(ids::object_name(id));
  return widget;
}

void set_right_edge(QWidget* w, int right) {
  QRect g = w->geometry();
  g.setRight(right - 1);  // right edges are exclusive here, as in the window rules
  w->setGeometry(g);
}

}  // namespace

CPagehaulDlg::CPagehaulDlg(Context& context, PowerOffAction power_off, OpenAction open, QWidget* parent)
    : QDialog(parent), ctx_(context), power_off_(std::move(power_off)), open_(std::move(open)) {
  setObjectName(QStringLiteral("CPagehaulDlg"));
  setWindowTitle(qs(texts::kTitle));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  QFont dialog_font = font();
  dialog_font.setPointSize(9);
  setFont(dialog_font);
  create_controls();
  port_ = std::make_unique<GuiWindowPort>(*this, power_off_, open_);
  session_view_ = std::make_unique<SessionView>(ctx_, *port_);
  // Made at the first notification: the session bus is not looked for before.
  notify_ = [notifier = std::shared_ptr<DesktopNotifier>()](const QString& summary, const QString& body) mutable {
    if (!notifier) notifier = std::make_shared<DesktopNotifier>();
    return notifier->notify(summary, body);
  };
}

CPagehaulDlg::~CPagehaulDlg() {
  // From here on engine threads get their answers without the GUI thread, so the
  // threads stopped below can never wait for this thread while it waits for them.
  port_->begin_shutdown();
  floating_last_rect_ = floating_window_rect();
  Q_EMIT ending();
  Q_EMIT engine_stop_requested();
  ctx_.threads.join_all();
  if (initialised_) save_window_state(ctx_, *port_);
  if (tray_) tray_->remove();
}

GuiWindowPort& CPagehaulDlg::port() { return *port_; }
SessionView& CPagehaulDlg::session_view() { return *session_view_; }

void CPagehaulDlg::create_controls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  menu_ = build_main_menu(this, [this](ids::Command command) { run_command(command); });
  outer->setMenuBar(menu_);
  client_ = new ClientArea(this, this);
  outer->addWidget(client_);

  start_button_ = with_id(new CSuperButton(qs(texts::kStart), client_), ids::Control::kStartButton);
  start_button_->setGeometry(dlu_rect(539, 52, 49, 29));
  start_button_->setDefault(true);
  connect(start_button_, &QPushButton::clicked, this, [this] { run_command(ids::Command::kStart); });

  select_all_ = with_id(new QRadioButton(qs(texts::kSelectAll), client_), ids::Control::kSelectAll);
  select_all_->setGeometry(dlu_rect(30, 89, 10, 10));
  select_none_ = with_id(new QRadioButton(qs(texts::kSelectNone), client_), ids::Control::kSelectNone);
  select_none_->setGeometry(dlu_rect(30, 125, 10, 10));
  // The two are ticked and unticked by their clicks, each on its own.
  select_all_->setAutoExclusive(false);
  select_none_->setAutoExclusive(false);
  connect(select_all_, &QRadioButton::clicked, this, [this] { select_kinds(true); });
  connect(select_none_, &QRadioButton::clicked, this, [this] { select_kinds(false); });

  static constexpr int kKindTops[6] = {161, 197, 233, 269, 305, 341};
  for (int k = 0; k < 6; ++k) {
    kinds_[k] = with_id(new QCheckBox(qs(texts::kKindNames[k]), client_), ids::kKindBoxes[k]);
    kinds_[k]->setGeometry(dlu_rect(30, kKindTops[k], 10, 10));
  }
  // The boxes are only as wide as their tick; the picture beside each names it.
  for (QAbstractButton* box : {static_cast<QAbstractButton*>(select_all_), static_cast<QAbstractButton*>(select_none_)})
    box->setToolTip(box->text());
  for (QCheckBox* box : kinds_) box->setToolTip(box->text());

  download_log_ = with_id(new QPlainTextEdit(client_), ids::Control::kDownloadLog);
  download_log_->setGeometry(dlu_rect(50, 84, 541, 196));
  save_log_ = with_id(new QPlainTextEdit(client_), ids::Control::kSaveLog);
  save_log_->setGeometry(dlu_rect(50, 280, 541, 128));
  for (QPlainTextEdit* log : {download_log_, save_log_}) {
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  }

  address_label_ = with_id(new QLabel(qs(texts::kAddressLabel), client_), ids::Control::kStatic);
  address_label_->setGeometry(dlu_rect(8, 61, 48, 12));
  address_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  address_box_ = with_id(new QComboBox(client_), ids::Control::kAddressBox);
  address_box_->setEditable(true);
  address_box_->setInsertPolicy(QComboBox::NoInsert);
  address_box_->setMaxVisibleItems(8);
  const QRect address_rect = dlu_rect(50, 59, 422, 121);
  address_box_->setGeometry(address_rect.x(), address_rect.y(), address_rect.width(),
                            address_box_->sizeHint().height());
  // The box holds the focus for its line edit, so its focus-in is the one to watch.
  address_box_->installEventFilter(this);

  depth_box_ = with_id(new QComboBox(client_), ids::Control::kDepthBox);
  const QRect depth_rect = dlu_rect(504, 59, 31, 135);
  depth_box_->setGeometry(depth_rect.x(), depth_rect.y(), depth_rect.width(), depth_box_->sizeHint().height());
  depth_box_->setMaxVisibleItems(11);

  depth_label_ = with_id(new QLabel(qs(texts::kDepthLabel), client_), ids::Control::kDepthLabel);
  depth_label_->setGeometry(dlu_rect(476, 61, 22, 12));
  depth_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  // The labels sit on the middle line of the boxes they name.
  for (QLabel* label : {address_label_, depth_label_}) {
    QRect g = label->geometry();
    g.moveTop(address_box_->geometry().center().y() - g.height() / 2);
    label->setGeometry(g);
  }
  // The start button and the address box are lined up on the same middle line.
  QRect start = start_button_->geometry();
  start.moveTop(address_box_->geometry().center().y() - start.height() / 2);
  start_button_->setGeometry(start);

  setMinimumSize(kMinimumSize);
  setMaximumSize(kMaximumSize);
}

void CPagehaulDlg::OnInitDialog() {
  // The system menu of the desktop cannot take items here; its "about" entry
  // (command 16) is served by run_command like every other command.
  setWindowIcon(program_icon());

  toolbar_ = create_command_toolbar(true, client_);
  toolbar_->setGeometry(0, 0, client_->width() - 2, toolbar_->sizeHint().height());
  // The toolbar carries its buttons' commands as numbers.
  connect(toolbar_, &CTrueColorToolBar::command, this,
          [this](int command) { run_command(static_cast<ids::Command>(command)); });
  add_search_entries(this, toolbar_, ids::number(ids::Command::kSearch),
                     [this] { run_command(ids::Command::kSearch); });

  list_history(ctx_, *port_);

  depth_box_->clear();
  for (int i = 0; i < kDepthItems; ++i) depth_box_->addItem(QString::number(i));
  depth_box_->addItem(qs(texts::kDepthUnlimited));

  // The state of a first start; the window-state record overrides it when present.
  select_kinds(true);
  set_depth_index(0);
  for (int k = 0; k < kSkinCount; ++k) skin_colours_[k] = pagehaul::skin_colour(k);
  select_skin(kDefaultSkin);
  ctx_.window_state.set_byte(WindowStateRecord::kFloatingShown, 1);
  resize(kInitialSize);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kInitialSize.width() / 2, kInitialSize.height() / 2));
  load_window_state(ctx_, *port_);

  set_log_text(0, texts::kDownloadLogHint);
  set_log_text(1, "");
  auto_shutdown_ = false;
  Q_EMIT auto_shutdown_changed(false);
  set_menu_check(ids::Command::kAutoShutdown, false);
  set_menu_check(ids::Command::kAutoOpen, ctx_.window_state.byte(WindowStateRecord::kAutoOpen) == 1);
  set_menu_check(ids::Command::kToggleFloating, ctx_.window_state.byte(WindowStateRecord::kFloatingShown) == 1);
  select_skin(ctx_.window_state.byte(WindowStateRecord::kSkinIndex));

  status_ = new StatusBar(client_);
  status_->setObjectName(QStringLiteral("status_bar"));
  status_->set_parts({kStatusPart0Right, kStatusPart1Right, -1});
  status_->set_text(0, QString());
  status_->set_text(1, QString());
  status_->set_text(2, maker::welcome_line());
  status_->setGeometry(0, client_->height() - kStatusHeight, client_->width() - 2, kStatusHeight);
  status_->show();

  tray_ = new TrayIcon(
      this, [this](ids::Command command) { run_command(command); },
      [this] { return floating_ && floating_->isVisible(); });
  tray_->add();

  initialised_ = true;
  layout_controls(client_->width(), client_->height());
  address_box_->setFocus();
  // Watches the program's modal dialogs being minimised (state changes only).
  qApp->installEventFilter(this);
}

void CPagehaulDlg::layout_controls(int cx, int cy) {
  if (!download_log_ || !save_log_) return;
  if (toolbar_) set_right_edge(toolbar_, cx - 2);
  set_right_edge(address_box_, cx - 180);
  auto place = [](QWidget* w, int left, int width) {
    QRect g = w->geometry();
    w->setGeometry(left, g.top(), width, g.height());
  };
  place(depth_label_, cx - 172, 25);
  place(depth_box_, cx - 141, 56);
  place(start_button_, cx - 79, 74);
  // Halved toward zero, as C++ divides: below 632 pixels, 629 gives -1, not -2.
  const int d = (cy - 632) / 2;
  const int s = cy - d - 226;
  const QRect upper = download_log_->geometry();
  download_log_->setGeometry(QRect(QPoint(upper.left(), upper.top()), QPoint(cx - 2 - 1, s - 1)));
  const QRect lower = save_log_->geometry();
  save_log_->setGeometry(QRect(QPoint(lower.left(), s), QPoint(cx - 2 - 1, cy - 20 - 1)));
  if (status_) {
    const QRect bar = status_->geometry();
    status_->setGeometry(QRect(QPoint(bar.left(), cy - kStatusHeight), QPoint(cx - 2 - 1, cy - 1)));
  }
}

void CPagehaulDlg::run_command(ids::Command command) {
  switch (command) {
    case ids::Command::kStart:
      // A press while a session runs stops it; a fresh start leaves none of
      // the last session's notes behind.
      if (!session_running()) show_session_start();
      Q_EMIT start_requested();
      return;
    case ids::Command::kStop:
      Q_EMIT stop_requested();
      return;
    case ids::Command::kViewResult:
      Q_EMIT result_folder_requested();
      return;
    case ids::Command::kSettings:
    case ids::Command::kFilterList:
    case ids::Command::kBatch:
    case ids::Command::kTimed:
      Q_EMIT dialog_requested(command);
      return;
    case ids::Command::kCheckUpdate:
      if (!ctx_.session.running.load()) Q_EMIT update_check_requested();
      return;
    case ids::Command::kBrowse:
      browse();
      return;
    case ids::Command::kSearch:
      Q_EMIT search_requested();
      return;
    case ids::Command::kToggleFloating:
      toggle_floating_window();
      return;
    case ids::Command::kHideMain:
      toggle_main_window();
      return;
    case ids::Command::kExit:
      end_program(QDialog::Rejected);
      return;
    case ids::Command::kOk:
      accept();
      return;
    case ids::Command::kAutoOpen: {
      const bool on = ctx_.window_state.byte(WindowStateRecord::kAutoOpen) != 1;
      ctx_.window_state.set_byte(WindowStateRecord::kAutoOpen, on ? 1 : 0);
      set_menu_check(ids::Command::kAutoOpen, on);
      return;
    }
    case ids::Command::kAutoShutdown:
      if (!auto_shutdown_ && power_off_check_) {
        if (const QString refusal = power_off_check_(); !refusal.isEmpty()) {
          message_box(refusal.toStdString());
          set_menu_check(ids::Command::kAutoShutdown, false);
          return;
        }
      }
      auto_shutdown_ = !auto_shutdown_;
      Q_EMIT auto_shutdown_changed(auto_shutdown_);
      set_menu_check(ids::Command::kAutoShutdown, auto_shutdown_);
      return;
    case ids::Command::kTutorial:
      open_tutorial();
      return;
    case ids::Command::kContact:
      show_contact();
      return;
    case ids::Command::kMySite:
      open_target(maker::site_address());
      return;
    case ids::Command::kAbout:
    case ids::Command::kAboutSystem:
      show_about();
      return;
    default:
      if (const std::optional<int> skin = ids::skin_of(command)) select_skin(*skin);
      return;
  }
}

void CPagehaulDlg::select_kinds(bool all) {
  for (QCheckBox* box : kinds_) box->setChecked(all);
  select_none_->setChecked(!all);
  select_all_->setChecked(all);
}

void CPagehaulDlg::browse() {
  std::string address = address_box_->currentText().left(kAddressMax).toStdString();
  if (address.empty()) {
    address = "about:blank";
  } else if (!normalise_address(address, {}, {})) {  // without a scheme: a host name
    return;                                          // refused by the normaliser
  }
  Q_EMIT browse_requested(QString::fromStdString(address));
}

void CPagehaulDlg::open_target(const QString& target) {
  if (open_) open_(GuiWindowPort::target_url(target.toStdString()));
}

void CPagehaulDlg::open_tutorial() {
  const QString tutorial = find_tutorial(qs(ctx_.paths.program_folder));
  if (!tutorial.isEmpty()) {
    Q_EMIT browse_requested(QUrl::fromLocalFile(tutorial).toString());
    return;
  }
  // Without the shipped tutorial, the help file beside the program.
  open_target(qs(ctx_.paths.help_file));
}

void CPagehaulDlg::show_about() {
  CAboutDlg box(this);
  box.exec();
}

void CPagehaulDlg::show_contact() {
  CContactDlg box([this](const QString& target) { open_target(target); }, this);
  box.exec();
}

bool CPagehaulDlg::tray_usable() const { return tray_ && tray_->present(); }

void CPagehaulDlg::hide_main_window() {
  if (tray_usable())
    hide();
  else
    showMinimized();
}

void CPagehaulDlg::toggle_main_window() {
  if (isVisible() && !isMinimized())
    hide_main_window();
  else
    restore_main_window();
}

void CPagehaulDlg::restore_main_window() {
  // A window hidden from the minimised state keeps that state while hidden
  // (clearing it then would map the window behind the toolkit's back: a frame
  // with nothing painted in it); it is cleared here, as the window is shown.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  // A modal dialog left open (minimised, or behind the window) comes back on
  // top of it: the window cannot be used without it.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
    if (modal->isMinimized()) modal->setWindowState(modal->windowState() & ~Qt::WindowMinimized);
    modal->show();
    modal->raise();
    modal->activateWindow();
  }
}

void CPagehaulDlg::bring_forward() {
  // Starting the program again is how a user looks for it: the window comes
  // back from the tray or the minimised state.
  restore_main_window();
}

void CPagehaulDlg::download_address(const QString& address) {
  restore_main_window();
  if (session_running()) {
    message_box(qs(texts::kBusyDownloading).arg(address).toStdString());
    return;
  }
  address_box_->setEditText(address.left(kAddressMax));
  run_command(ids::Command::kStart);
}

void CPagehaulDlg::reject() {
  load_settings(ctx_);
  if (ctx_.settings_record.byte(SettingsRecord::kCloseBehaviour) == 1)
    hide_main_window();
  else
    end_program(QDialog::Rejected);
}

void CPagehaulDlg::accept() { end_program(QDialog::Accepted); }

void CPagehaulDlg::end_program(int result) {
  if (quitting_) return;  // already waiting for the session to stop
  if (!session_running()) {
    done(result);
    return;
  }
  // The question needs a window the user can see.
  if (!isVisible() || isMinimized()) restore_main_window();
  if (!ask_yes_no(texts::kAskQuitWhileDownloading)) return;
  quitting_ = true;
  set_status_text(1, texts::kQuittingNote);
  QPointer<CPagehaulDlg> self(this);
  auto then = [self, result] {
    if (self) self->done(result);
  };
  // The session may have ended while the question was open.
  if (hooks_.stop_for_quit && session_running())
    hooks_.stop_for_quit(then);
  else
    then();
}

void CPagehaulDlg::offer_pending_crawl() {
  const int waiting = hooks_.pending_crawl ? hooks_.pending_crawl() : 0;
  if (waiting <= 0) return;
  QMessageBox box(QMessageBox::Question, windowTitle(), qs(texts::kPendingCrawl).arg(waiting), QMessageBox::NoButton,
                  this);
  QPushButton* go_on = box.addButton(qs(texts::kButtonContinue), QMessageBox::AcceptRole);
  box.addButton(qs(texts::kButtonDiscard), QMessageBox::RejectRole);
  box.setDefaultButton(go_on);
  box.exec();
  if (box.clickedButton() == go_on) {
    if (hooks_.resume_crawl) hooks_.resume_crawl();
  } else if (hooks_.discard_crawl) {
    hooks_.discard_crawl();
  }
}

QString byte_count_text(int64_t bytes) {
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  if (bytes < 1024) return QStringLiteral("%1 B").arg(std::max<int64_t>(bytes, 0));
  double value = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  while (value >= 1024.0 && unit + 1 < static_cast<int>(std::size(kUnits))) {
    value /= 1024.0;
    ++unit;
  }
  return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(kUnits[unit]));
}

QString progress_text(const SessionProgress& p) {
  return qs(texts::kProgress)
      .arg(p.pages_done)
      .arg(p.pages_queued)
      .arg(p.files_saved)
      .arg(p.files_failed)
      .arg(byte_count_text(p.bytes));
}

void CPagehaulDlg::show_session_start() {
  if (status_) status_->set_text(1, QString());
  if (tray_) tray_->icon()->setToolTip(qs(texts::kTrayTip));
}

void CPagehaulDlg::show_progress(const SessionProgress& progress) {
  const QString text = progress_text(progress);
  // While a confirmed quit waits for the stop, the bar keeps saying so.
  if (status_ && !quitting_) status_->set_text(1, text);
  if (tray_) tray_->icon()->setToolTip(qs(texts::kTrayTip) + QLatin1Char('\n') + text);
}

void CPagehaulDlg::show_session_end(const QString& summary) {
  if (tray_) tray_->icon()->setToolTip(qs(texts::kTrayTip));
  const bool out_of_sight = !isVisible() || isMinimized();
  if (out_of_sight && notify_) notify_(qs(texts::kSessionEndedTitle), summary);
}

void CPagehaulDlg::keyPressEvent(QKeyEvent* event) {
  // The main window is no dialog to cancel: Escape never ends a download.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && session_running()) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CPagehaulDlg::done(int result) {
  // The dialog's loop ends here: nothing serves the port's queue any more.
  port_->begin_shutdown();
  QDialog::done(result);
}

void CPagehaulDlg::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (isVisible()) reject();
}

void CPagehaulDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized()) window_minimised(this);
}

void CPagehaulDlg::window_minimised(QWidget* window) {
  // Acted on once the state change is finished.
  QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(window)] {
    if (!window || !window->isMinimized()) return;
    if (QApplication::activeModalWidget()) {
      // While a modal dialog is open the tray icon takes no clicks (the dialog
      // blocks every other window of the program), and a desktop without a task
      // bar cannot bring an iconified window back: neither the dialog nor the
      // window it blocks is left minimised.
      restore_main_window();
      return;
    }
    // Lives on in the tray; without one the desktop keeps the minimised window.
    if (window == this && tray_usable()) hide();
  });
}

bool CPagehaulDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && watched != this && watched->isWidgetType()) {
    auto* window = static_cast<QWidget*>(watched);
    if (window->isWindow() && window->isMinimized() && window == QApplication::activeModalWidget())
      window_minimised(window);
  }
  if (watched == address_box_ && event->type() == QEvent::FocusIn) {
    // After the click that gave the focus has placed the caret.
    QTimer::singleShot(0, address_box_->lineEdit(), &QLineEdit::selectAll);
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace pagehaul
