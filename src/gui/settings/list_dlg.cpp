/*
 * Shows an editable, numbered address list and hands its contents to confirm_list() on OK. build()
 * creates the widgets for both modes; timed mode then fills and enables the repeat, interval and
 * start fields. Import and row deletion change the table, which is the dialog's single store of
 * addresses: row_addresses() reads it back for export_to() and form(), and both leave placeholder
 * rows out of their results. The dialog also filters the events of the whole application while it
 * exists, so that Delete works from any control in it.
 */
#include "settings/list_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <cstdio>

#include "control/context.h"
#include "control/download_queue.h"
#include "settings/dialog_support.h"
#include "settings/list_edit/list_address.h"
#include "settings/list_edit/list_ctrl_edit.h"
#include "settings/list_edit/super_list_ctrl.h"
#include "settings/settings_texts.h"
#include "ui/super_button.h"

namespace pagehaul {

namespace {

namespace t = settings_texts;

constexpr int kMargin = 10;
constexpr int kListTop = 66;
constexpr int kListRightGap = 10;   // from the dialog's right edge
constexpr int kListBottomGap = 44;  // from the dialog's bottom edge
constexpr int kButtonsFromBottom = 39;
constexpr int kButtonHeight = 29;

QLineEdit* digit_edit(QWidget* parent, int id, QValidator* digits) {
  auto* edit = new QLineEdit(parent);
  edit->setValidator(digits);
  edit->setEnabled(false);
  set_control_id(edit, id);
  return edit;
}

QLabel* label(QWidget* parent, const char* text, int x, int y, int w) {
  auto* l = new QLabel(qs(text), parent);
  l->setGeometry(x, y, w, 22);
  return l;
}

}  // namespace

CListDlg::CListDlg(Context& ctx, ListDialogMode mode, QWidget* parent) : QDialog(parent), ctx_(ctx), mode_(mode) {
  setWindowTitle(qs(t::kListCaption));
  if (parent) setWindowIcon(parent->window()->windowIcon());
  setSizeGripEnabled(true);
  build();
  // The Delete key removes a row wherever the focus is in the dialog.
  qApp->installEventFilter(this);
}

// The application object outlives the dialog, so the filter set in the constructor is taken back
// here.
CListDlg::~CListDlg() { qApp->removeEventFilter(this); }

void CListDlg::build() {
  label(this, t::kListHint, kMargin, 8, 580);

  // The pattern also matches empty text, so a field can be cleared and form() can then pass on an
  // empty string.
  auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  label(this, t::kRepeatLabel, kMargin, 36, 160);
  repeat_ = digit_edit(this, kRepeatCount, digits);
  repeat_->setGeometry(170, 36, 40, 22);
  days_ = digit_edit(this, kDays, digits);
  days_->setGeometry(222, 36, 30, 22);
  label(this, t::kDays, 254, 36, 16);
  hours_ = digit_edit(this, kHours, digits);
  hours_->setGeometry(272, 36, 30, 22);
  label(this, t::kHours, 304, 36, 16);
  minutes_ = digit_edit(this, kMinutes, digits);
  minutes_->setGeometry(322, 36, 30, 22);
  label(this, t::kMinutes, 354, 36, 16);
  // The interval is set in whole minutes: the seconds field keeps its id but is
  // never shown.
  seconds_ = new QLineEdit(this);
  set_control_id(seconds_, kSeconds);
  seconds_->setEnabled(false);
  seconds_->hide();
  start_now_ = new QCheckBox(qs(t::kStartNow), this);
  start_now_->setGeometry(378, 36, 90, 22);
  start_now_->setEnabled(false);
  set_control_id(start_now_, kStartNow);
  auto* export_button = new QPushButton(qs(t::kExport), this);
  export_button->setGeometry(474, 34, 56, 26);
  set_control_id(export_button, kExport);
  auto* import_button = new QPushButton(qs(t::kImport), this);
  import_button->setGeometry(536, 34, 56, 26);
  set_control_id(import_button, kImport);
  // Keeps Enter with the OK button when one of these has the focus.
  for (QPushButton* b : {export_button, import_button}) b->setAutoDefault(false);
  connect(export_button, &QPushButton::clicked, this, &CListDlg::export_list);
  connect(import_button, &QPushButton::clicked, this, &CListDlg::import_list);

  list_ = new CSuperListCtrl(this);
  set_control_id(list_, kList);
  list_->setGeometry(kMargin, kListTop, 582, 400);
  editor_ = new CListCtrlEdit(this, list_);
  editor_->register_column(CSuperListCtrl::kAddressColumn);

  list_->setColumnCount(2);
  list_->setHorizontalHeaderLabels({qs(t::kNumberColumn), qs(t::kAddressColumn)});
  list_->setColumnWidth(0, kNumberWidth);
  list_->setColumnWidth(1, kAddressWidth);
  // A newly opened list holds one placeholder row, which list_empty() treats as no address at all.
  list_->append_row(1, QString::fromLatin1(kPlaceholderAddress));
  QFont arial(QStringLiteral("Arial"));
  arial.setPixelSize(20);
  arial.setWeight(QFont::Normal);
  list_->set_cell_font(arial);
  editor_->setFont(list_->font());
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, &CListDlg::show_menu);

  ok_ = new CSuperButton(qs(t::kOk), this);
  set_control_id(ok_, kOk);
  // The y of 0 is provisional: resizeEvent() puts both buttons near the bottom edge.
  ok_->setGeometry(170, 0, 100, kButtonHeight);
  ok_->setDefault(true);
  cancel_ = new CSuperButton(qs(t::kCancel), this);
  set_control_id(cancel_, kCancel);
  cancel_->setGeometry(330, 0, 100, kButtonHeight);
  cancel_->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, &CListDlg::accept);
  connect(cancel_, &QPushButton::clicked, this, &CListDlg::reject);

  if (mode_ == ListDialogMode::kTimed) {
    // The starting values are ListForm's member defaults, so the dialog holds no copy of them.
    const ListForm opening;
    const std::pair<QLineEdit*, const std::string*> fields[] = {
        {repeat_, &opening.repeat}, {days_, &opening.days}, {hours_, &opening.hours}, {minutes_, &opening.minutes}};
    for (const auto& [edit, text] : fields) {
      edit->setEnabled(true);
      edit->setText(qs(*text));
    }
    start_now_->setEnabled(true);
    start_now_->setChecked(opening.start_now);
  }
  // Comes last because resizeEvent() uses list_, ok_ and cancel_, which must exist by then.
  resize(602, 520);
}

std::vector<std::string> CListDlg::row_addresses() const {
  std::vector<std::string> out;
  for (int row = 0; row < list_->rowCount(); ++row)
    out.push_back(to_bytes(list_->cell_text(row, CSuperListCtrl::kAddressColumn)));
  return out;
}

bool CListDlg::list_empty() const {
  // The row count is tested first, since row 0 need not exist, for example after importing an
  // empty file.
  return list_->rowCount() == 0 ||
         is_placeholder_address(to_bytes(list_->cell_text(0, CSuperListCtrl::kAddressColumn)));
}

// A list whose first row is still the placeholder counts as empty, whatever
// follows; otherwise every row but the placeholders goes into the queue.
ListForm CListDlg::form() const {
  ListForm form;
  form.kind = mode_;
  if (!list_empty()) {
    for (std::string& address : row_addresses()) {
      if (!is_placeholder_address(address)) form.addresses.push_back(std::move(address));
    }
  }
  // In batch mode these members keep ListForm's defaults.
  if (mode_ == ListDialogMode::kTimed) {
    form.repeat = to_bytes(repeat_->text());
    form.days = to_bytes(days_->text());
    form.hours = to_bytes(hours_->text());
    form.minutes = to_bytes(minutes_->text());
    form.start_now = start_now_->isChecked();
  }
  return form;
}

// Reads the widgets once through form() and passes the queue writer as a callback, so
// confirm_list() decides whether and when the queue is written. Any refusal other than kNone keeps
// the dialog open.
void CListDlg::accept() {
  // A queue that cannot be written is not reported here.
  const ListConfirmation confirmed =
      confirm_list(form(), ctx_.timed_run,
                   [this](const std::vector<std::string>& addresses) { return queue_write_list(ctx_, addresses); });
  if (confirmed.refusal != ListRefusal::kNone) {
    message_box(this, refusal_text(confirmed.refusal));
    return;
  }
  QDialog::accept();
}

namespace {

// The folder the last export or import of this run chose, kept on the main
// window (the dialog's owner), which lives as long as the program.
constexpr char kLastListFolder[] = "pagehaul_list_folder";

}  // namespace

QString CListDlg::list_file_path() const {
  QString folder;
  if (const QWidget* owner = parentWidget()) folder = owner->window()->property(kLastListFolder).toString();
  // The remembered folder may have been removed since, and without a parent none is remembered;
  // both cases fall back to the home folder.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  return QDir(folder).filePath(qs(t::kListFileName));
}

void CListDlg::remember_folder(const QString& chosen_file) {
  if (QWidget* owner = parentWidget())
    owner->window()->setProperty(kLastListFolder, QFileInfo(chosen_file).absolutePath());
}

void CListDlg::export_list() {
  if (list_empty()) {
    message_box(this, kEmptyList);
    return;
  }
  QString path;
  // Answering No to the overwrite question opens a new chooser; the loop ends with an accepted
  // path or a cancelled chooser.
  for (;;) {
    QFileDialog chooser(this, QString(), list_file_path(), qs(t::kListFileFilter));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setDefaultSuffix(QString::fromLatin1(t::kListFileSuffix));
    chooser.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    path = chooser.selectedFiles().front();
    if (!QFileInfo::exists(path) || ask_yes_no(this, t::kFileExistsQuestion, t::kFileExistsCaption)) break;
  }
  remember_folder(path);
  if (!export_to(path)) message_box(this, qs(t::kListWriteFailed).arg(path).toUtf8().constData());
}

bool CListDlg::export_to(const QString& path) const {
  std::string bytes;
  for (const std::string& address : row_addresses()) {
    if (!is_placeholder_address(address)) bytes += address + "\r\n";
  }
  // The text is complete before the file is opened, because "wb" cuts an existing file to zero
  // length at once.
  std::FILE* file = std::fopen(path.toUtf8().constData(), "wb");
  if (!file) return false;
  const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose() stands first so that the file is closed even after a short write; its result also
  // covers data that could not be flushed.
  return std::fclose(file) == 0 && whole;
}

void CListDlg::import_list() {
  QFileDialog chooser(this, QString(), list_file_path(), qs(t::kListFileFilter));
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setDefaultSuffix(QString::fromLatin1(t::kListFileSuffix));
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  const QString path = chooser.selectedFiles().front();
  remember_folder(path);
  if (!import_from(path)) message_box(this, qs(t::kListReadFailed).arg(path).toUtf8().constData());
}

bool CListDlg::import_from(const QString& path) {
  std::FILE* file = std::fopen(path.toUtf8().constData(), "rb");
  if (!file) return false;
  // Never more than the 1000 lines the list can take, each within its block.
  const std::size_t most = static_cast<std::size_t>(CSuperListCtrl::kMaxRows) * kImportLineMax;
  // Room for kMaxRows times 2000 bytes, so 2,000,000 with 1000 rows; what lies beyond that in a
  // larger file is not read.
  std::string bytes(most, '\0');
  bytes.resize(std::fread(bytes.data(), 1, most, file));
  std::fclose(file);

  // Cleared only once the file has been opened, so a failed open leaves the rows as they were.
  list_->setRowCount(0);
  std::size_t at = 0;
  while (list_->rowCount() < CSuperListCtrl::kMaxRows && at < bytes.size()) {
    const std::size_t block = std::min<std::size_t>(kImportLineMax, bytes.size() - at);
    // A line ends with CR LF; a bare LF, as Linux editors write, is taken too.
    const std::size_t lf = bytes.find('\n', at);
    // Without an LF inside the block the import stops here; the rows already added stay and the
    // result is still true. With at = 0 and enough data, an LF at byte 1999 is accepted and one at
    // byte 2000 is not.
    if (lf == std::string::npos || lf >= at + block) break;
    std::size_t end = lf;
    // Testing end > at keeps an empty line from looking at the byte before it. For "ab\r\n" at 0,
    // lf is 3 and end becomes 2.
    if (end > at && bytes[end - 1] == '\r') --end;
    list_->append_row(list_->rowCount() + 1, QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(end - at)));
    at = lf + 1;
  }
  return true;
}

void CListDlg::delete_selected_row() {
  // selectedRows() promises no order, so the smallest index is searched for.
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  int first = rows.front().row();
  for (const QModelIndex& index : rows) first = std::min(first, index.row());
  list_->removeRow(first);
  // Numbers are the row index plus one: when index 2 of five rows goes, the old 4 and 5 become 3
  // and 4.
  for (int row = first; row < list_->rowCount(); ++row) list_->set_cell_text(row, 0, QString::number(row + 1));
  // Selects the row that moved up, so Delete can be pressed repeatedly; when the last row went,
  // there is none to select.
  if (first < list_->rowCount()) list_->selectRow(first);
}

void CListDlg::show_menu(const QPoint& at) {
  QMenu menu(this);
  QAction* remove = menu.addAction(qs(t::kDelete));
  QAction* ok = menu.addAction(qs(t::kOk));
  QAction* cancel = menu.addAction(qs(t::kCancel));
  QAction* chosen = menu.exec(list_->viewport()->mapToGlobal(at));
  if (chosen == remove) {
    delete_selected_row();
  } else if (chosen == ok) {
    accept();
  } else if (chosen == cancel) {
    reject();
  }
}

void CListDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (isMinimized()) return;
  // At the opening size of 602 by 520 the list at (10, 66) becomes 582 by 410 and the buttons land
  // at y = 481. The zero floor keeps the list's size from going negative in a very small window.
  const QPoint top_left = list_->pos();
  list_->setGeometry(top_left.x(), top_left.y(), std::max(0, width() - kListRightGap - top_left.x()),
                     std::max(0, height() - kListBottomGap - top_left.y()));
  for (QPushButton* b : {ok_, cancel_})
    b->setGeometry(b->x(), height() - kButtonsFromBottom, b->width(), kButtonHeight);
}

bool CListDlg::eventFilter(QObject* watched, QEvent* event) {
  // Seen once, at the focus widget: the key then goes on to it as usual.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    QWidget* focus = QApplication::focusWidget();
    // The filter sees the events of every object in the GUI thread, and one key can pass through
    // the window and the focus widget's parents as well; comparing with the focus widget deletes
    // one row per key event. isAncestorOf() leaves out keys meant for other windows, such as a
    // file chooser.
    if (focus && watched == focus && (focus == this || isAncestorOf(focus))) delete_selected_row();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace pagehaul
