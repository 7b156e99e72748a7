/*
 * Searches the index of saved pages while the user types and lists the hits. A text change starts
 * a timer, whose end calls run_query; that opens the index if needed, searches it and hands the
 * hits to show_hits. A rebuild runs on the indexing thread instead: rebuild closes the window's
 * connection and sets rebuilding_, which holds queries back until rebuild_ended, on the GUI
 * thread, clears it and repeats the query in the box. Opening a saved page or its folder first
 * checks that the file still exists.
 */
#include "search/search_window.h"

#include <algorithm>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "index/indexer.h"
#include "index/search_query.h"
#include "search/search_texts.h"

namespace pagehaul {

namespace {

constexpr QSize kInitialSize(760, 560);
// The marked words of a snippet, and the line under a title.
constexpr char kMarkStyle[] = "background-color:#ffe08a;color:#a00000;font-weight:bold";
constexpr char kDetailStyle[] = "color:#606060";
constexpr char kDateFormat[] = "yyyy-MM-dd HH:mm";

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString text(const char* t) { return QString::fromUtf8(t); }

// The marks are byte offsets into the UTF-8 snippet, so it is cut as bytes and each piece is
// decoded and escaped afterwards; escaping first would shift the offsets. They must be in
// ascending order without overlap, or start - at would wrap around. With 20 bytes and marks (3, 4)
// and (10, 2), the pieces are 0-3 plain, 3-7 marked, 7-10 plain, 10-12 marked and 12-20 plain.
QString snippet_html(const SearchHit& hit) {
  QString html;
  std::size_t at = 0;
  const auto plain = [&](std::size_t from, std::size_t length) {
    return QString::fromUtf8(hit.snippet.data() + from, static_cast<int>(length)).toHtmlEscaped();
  };
  for (const auto& [start, length] : hit.marks) {
    html += plain(at, start - at);
    html += QStringLiteral("<span style=\"%1\">%2</span>").arg(text(kMarkStyle), plain(start, length));
    at = start + length;
  }
  html += plain(at, hit.snippet.size() - at);
  return html;
}

QString item_html(const SearchHit& hit) {
  const QString site = hit.site_folder.empty() ? text(texts::kKindLayoutSite) : qs(hit.site_folder);
  const QString date = QDateTime::fromSecsSinceEpoch(hit.saved_at).toString(text(kDateFormat));
  QString detail = site + QStringLiteral(" · ") + date;
  if (!hit.address.empty()) detail += QStringLiteral(" · ") + qs(hit.address).toHtmlEscaped();
  // One arg call fills the four slots together, so a "%1" inside a page title is not mistaken for
  // a slot.
  return QStringLiteral("<b>%1</b><br><span style=\"%2\">%3</span><br>%4")
      .arg(qs(hit.title).toHtmlEscaped(), text(kDetailStyle), detail, snippet_html(hit));
}

}  // namespace

SearchWindow::SearchWindow(Indexer& indexer, std::function<std::string()> save_root, QWidget* parent)
    : QDialog(parent, Qt::Window), indexer_(indexer), save_root_(std::move(save_root)) {
  setObjectName(QStringLiteral("search_window"));
  setWindowTitle(text(texts::kSearchWindowTitle));
  resize(kInitialSize);

  auto* label = new QLabel(text(texts::kQueryLabel), this);
  query_box_ = new QLineEdit(this);
  query_box_->setObjectName(QStringLiteral("query_box"));
  query_box_->setPlaceholderText(text(texts::kQueryHint));
  query_box_->setClearButtonEnabled(true);
  // The filter sees keys before the box does, which lets Enter and the arrows act on the list
  // while the focus stays here.
  query_box_->installEventFilter(this);
  rebuild_button_ = new QPushButton(text(texts::kRebuildIndex), this);
  rebuild_button_->setObjectName(QStringLiteral("rebuild_button"));
  // Buttons in a dialog are auto-default in Qt; without this, Enter could press this one and start
  // a rebuild.
  rebuild_button_->setAutoDefault(false);
  auto* top = new QHBoxLayout;
  top->addWidget(label);
  top->addWidget(query_box_, 1);
  top->addWidget(rebuild_button_);

  results_ = new QListWidget(this);
  results_->setObjectName(QStringLiteral("results"));
  results_->setContextMenuPolicy(Qt::CustomContextMenu);
  results_->setAlternatingRowColors(true);
  results_->setWordWrap(true);
  results_->installEventFilter(this);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status_line"));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(results_, 1);
  layout->addWidget(status_);

  typing_pause_ = new QTimer(this);
  typing_pause_->setSingleShot(true);
  typing_pause_->setInterval(kTypingPauseMs);
  connect(typing_pause_, &QTimer::timeout, this, &SearchWindow::run_query);
  // Starting a running timer restarts it: changes at 0, 100 and 200 ms give a single query at 350
  // ms.
  connect(query_box_, &QLineEdit::textChanged, this, [this] { typing_pause_->start(); });
  connect(results_, &QListWidget::itemActivated, this, &SearchWindow::open_item);
  connect(results_, &QListWidget::customContextMenuRequested, this, &SearchWindow::show_context_menu);
  connect(rebuild_button_, &QPushButton::clicked, this, &SearchWindow::rebuild);
}

SearchWindow::~SearchWindow() = default;

void SearchWindow::show_for_search() {
  show();
  raise();
  activateWindow();
  query_box_->setFocus(Qt::ShortcutFocusReason);
  query_box_->selectAll();
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // A query still waiting for the typing pause runs first, so that Enter acts on hits for the
    // text now in the box. The key is consumed even when the list is empty and nothing opens.
    if (watched == query_box_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      // Enter opens the page picked in the list, else the best one.
      if (typing_pause_->isActive()) run_query();
      QListWidgetItem* item = results_->currentItem() ? results_->currentItem() : results_->item(0);
      if (item) open_item(item);
      return true;
    }
    // The count is tested because std::clamp needs an upper bound that is not below the lower one.
    // With no current row, currentRow() is -1: Down gives 0, and Up gives -2, which is clamped to
    // 0. At either end the selection stays put.
    if (watched == query_box_ && (key == Qt::Key_Down || key == Qt::Key_Up) && results_->count() > 0) {
      // The arrows walk the list while the typing goes on in the box.
      const int row = results_->currentRow() + (key == Qt::Key_Down ? 1 : -1);
      results_->setCurrentRow(std::clamp(row, 0, results_->count() - 1));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Opens the connection on demand, which also brings it back after a rebuild has closed it.
bool SearchWindow::ensure_index() {
  if (index_.is_open()) return true;
  if (indexer_.database_path().empty()) {
    status_->setText(text(texts::kNoDataFolder));
    return false;
  }
  bool created = false;
  const IndexStatus status = index_.open(indexer_.database_path(), &created);
  if (!status.ok()) {
    show_error(status);
    return false;
  }
  // Made just now: the pages saved so far are not in it yet.
  if (created) rebuild();
  return true;
}

void SearchWindow::run_query() {
  // A direct call, from Enter or from rebuild_ended, makes the waiting one needless.
  typing_pause_->stop();
  const std::string query = query_box_->text().toStdString();
  // Text that parses to no terms empties the list without touching the index. The status line is
  // left alone during a rebuild, so its message stays readable.
  if (parse_query(query).empty()) {
    results_->clear();
    if (!rebuilding_) status_->clear();
    Q_EMIT results_shown(0);
    return;
  }
  // The flag is tested before ensure_index, which would otherwise reopen the file while the
  // Indexer is working on it. The skipped query is not lost: rebuild_ended reads the box again.
  if (rebuilding_ || !ensure_index()) return;
  SearchResult result;
  const IndexStatus status = index_.search(query, kResultsMax, result);
  if (!status.ok()) {
    show_error(status);
    return;
  }
  show_hits(result);
}

void SearchWindow::show_hits(const SearchResult& result) {
  results_->clear();
  for (const SearchHit& hit : result.hits) {
    auto* item = new QListWidgetItem(results_);
    item->setData(kPathRole, qs(hit.saved_path));
    item->setData(kAddressRole, qs(hit.address));
    item->setToolTip(qs(hit.saved_path));
    auto* label = new QLabel(item_html(hit));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setContentsMargins(6, 4, 6, 4);
    // Mouse events pass through the label to the list, so clicks, double clicks and the context
    // menu reach the item beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    results_->setItemWidget(item, label);
    // The height is that of the wrapped text at the viewport's present width, plus 2 pixels. It is
    // worked out once, when the hits are listed.
    item->setSizeHint(QSize(0, label->heightForWidth(results_->viewport()->width()) + 2));
  }
  // With the first hit current, Enter opens it and a first Down moves on to the second.
  if (results_->count() > 0) results_->setCurrentRow(0);
  status_->setText(result.hits.empty() ? text(texts::kNothingFound)
                                       : text(texts::kFoundPages).arg(static_cast<int>(result.hits.size())));
  Q_EMIT results_shown(results_->count());
}

// Damage is the one error answered with an action, a rebuild; the others only set the status line,
// and a later query tries again.
void SearchWindow::show_error(const IndexStatus& status) {
  switch (status.error) {
    case IndexError::kDamaged:
      status_->setText(text(texts::kIndexDamaged));
      rebuild();
      return;
    case IndexError::kCannotOpen:
      status_->setText(text(texts::kIndexCannotOpen).arg(qs(indexer_.database_path())));
      return;
    case IndexError::kBusy:
      status_->setText(text(texts::kIndexBusy));
      return;
    default:
      status_->setText(text(texts::kIndexFailed).arg(qs(status.message)));
      return;
  }
}

// A call during a rebuild does nothing, so at most one job per window is under way. The save root
// is asked for anew each time.
void SearchWindow::rebuild() {
  if (rebuilding_) return;
  rebuilding_ = true;
  rebuild_button_->setEnabled(false);
  results_->clear();
  status_->setText(text(texts::kRebuilding));
  // The Indexer sets a damaged file aside: this window's connection lets go first.
  index_.close();
  QPointer<SearchWindow> self(this);
  // The report is posted through qApp, which does not depend on this window's lifetime. The guard
  // is tested only inside the queued call, since on the indexing thread the window could be
  // destroyed between the test and the use.
  indexer_.reindex(save_root_(), [self](const IndexStatus& status, const ReindexCounts& counts) {
    // On the indexing thread: the answer is carried to the GUI thread, where
    // the window may have gone meanwhile.
    QMetaObject::invokeMethod(
        qApp,
        [self, status, pages = counts.pages] {
          if (self) self->rebuild_ended(status, pages);
        },
        Qt::QueuedConnection);
  });
}

void SearchWindow::rebuild_ended(const IndexStatus& status, std::size_t pages) {
  // This must come before run_query below, which returns early while the flag is set.
  rebuilding_ = false;
  rebuild_button_->setEnabled(true);
  if (!status.ok()) {
    status_->setText(text(texts::kRebuildFailed).arg(qs(status.message)));
    return;
  }
  const QString done = text(texts::kRebuilt).arg(static_cast<qulonglong>(pages));
  // The page count is shown only when the box holds no terms; otherwise the query's own result
  // takes the status line.
  if (parse_query(query_box_->text().toStdString()).empty()) {
    status_->setText(done);
    return;
  }
  run_query();
}

// Asks the disk at the moment of use, since files can vanish after they were indexed. False tells
// the caller to stop: the page has been reported as gone and its removal set going.
bool SearchWindow::still_there(QListWidgetItem* item) {
  const QString path = item->data(kPathRole).toString();
  if (QFileInfo::exists(path)) return true;
  status_->setText(text(texts::kPageGone).arg(path));
  indexer_.forget(path.toStdString());
  // Taken out once the list's own handling of the click or key has ended.
  QPointer<QListWidget> list(results_);
  // The lambda carries the path and not the item, because a new query may clear the list, and
  // delete the item, before it runs.
  QMetaObject::invokeMethod(
      this,
      [list, path] {
        if (!list) return;
        // Going backwards keeps the rows still to be visited in place when one is taken out.
        for (int row = list->count() - 1; row >= 0; --row)
          if (list->item(row)->data(kPathRole).toString() == path) delete list->takeItem(row);
      },
      Qt::QueuedConnection);
  return false;
}

void SearchWindow::open_item(QListWidgetItem* item) {
  if (!item || !still_there(item)) return;
  Q_EMIT browse_requested(QUrl::fromLocalFile(item->data(kPathRole).toString()).toString());
}

void SearchWindow::open_folder(QListWidgetItem* item) {
  if (!item || !still_there(item)) return;
  Q_EMIT desktop_open_requested(QUrl::fromLocalFile(QFileInfo(item->data(kPathRole).toString()).absolutePath()));
}

// The saved file is not checked here: the live address can be opened even when the local copy is
// gone.
void SearchWindow::open_live_address(QListWidgetItem* item) {
  if (!item) return;
  const QString address = item->data(kAddressRole).toString();
  if (!address.isEmpty()) Q_EMIT browse_requested(address);
}

void SearchWindow::show_context_menu(const QPoint& at) {
  QListWidgetItem* item = results_->itemAt(at);
  if (!item) return;
  QMenu menu(this);
  QAction* page = menu.addAction(text(texts::kOpenPage));
  QAction* folder = menu.addAction(text(texts::kOpenFolder));
  QAction* live = menu.addAction(text(texts::kOpenLiveAddress));
  live->setEnabled(!item->data(kAddressRole).toString().isEmpty());
  // A scroll area reports the point relative to its viewport, so the viewport maps it to the
  // screen.
  QAction* chosen = menu.exec(results_->viewport()->mapToGlobal(at));
  // A menu closed without a choice yields null, which matches none of the three actions.
  if (chosen == page) open_item(item);
  if (chosen == folder) open_folder(item);
  if (chosen == live) open_live_address(item);
}

}  // namespace pagehaul
