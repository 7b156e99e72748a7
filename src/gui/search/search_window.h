#pragma once
// The search window: a query box, the saved pages that hold its words as they
// are typed (title, site folder, date, a snippet with the matches marked), and
// the ways to a page: Enter or a double click opens the saved file in the
// built-in browser, the context menu opens its folder or its live address.
//
// Queries run on the GUI thread on the window's own connection to the index (a
// query takes milliseconds); writes (a rebuild, forgetting a removed page) go
// to the program's Indexer, whose reports come back queued to the GUI thread.
// GUI thread only.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

#include "index/search_index.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

namespace pagehaul {

class Indexer;

class SearchWindow : public QDialog {
  Q_OBJECT
 public:
  // How long typing must pause before the query runs.
  static constexpr int kTypingPauseMs = 150;
  // The most pages the window lists.
  static constexpr std::size_t kResultsMax = 100;
  // Where a result item keeps its page's saved path and address.
  static constexpr int kPathRole = Qt::UserRole;
  static constexpr int kAddressRole = Qt::UserRole + 1;

  // indexer writes the database at its database_path(); save_root answers the
  // save root to rebuild from when the index is missing or damaged.
  SearchWindow(Indexer& indexer, std::function<std::string()> save_root, QWidget* parent = nullptr);
  ~SearchWindow() override;

  // Shows the window with the query box focused and its text selected.
  void show_for_search();
  // Runs the query in the box now (as the pause after typing does).
  void run_query();

  QLineEdit* query_box() const { return query_box_; }
  QListWidget* results() const { return results_; }
  QLabel* status_line() const { return status_; }

 Q_SIGNALS:
  // A saved page (a file: address) or a live address, for the built-in browser.
  void browse_requested(const QString& address);
  // A folder, for the desktop's file manager.
  void desktop_open_requested(const QUrl& url);
  // The results of a query are listed (tests wait for it).
  void results_shown(int count);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void open_item(QListWidgetItem* item);
  void open_folder(QListWidgetItem* item);
  void open_live_address(QListWidgetItem* item);
  void show_context_menu(const QPoint& at);
  void show_hits(const SearchResult& result);
  void show_error(const IndexStatus& status);
  // The index: opened at the first query; a missing or damaged one is rebuilt
  // by the Indexer and the query runs again when it has ended.
  bool ensure_index();
  void rebuild();
  void rebuild_ended(const IndexStatus& status, std::size_t pages);
  // A page whose file is gone leaves the list and the index.
  bool still_there(QListWidgetItem* item);

  Indexer& indexer_;
  std::function<std::string()> save_root_;
  SearchIndex index_;
  bool rebuilding_ = false;

  QLineEdit* query_box_ = nullptr;
  QListWidget* results_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* rebuild_button_ = nullptr;
  QTimer* typing_pause_ = nullptr;
};

}  // namespace pagehaul
