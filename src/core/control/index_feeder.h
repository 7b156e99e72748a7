#pragma once
// Every page a session saves goes into the search index as it is saved, for the
// desktop program and the command line alike: on the engine thread that saved
// it, which Indexer::enqueue never makes wait for the database.
#include <utility>

#include "control/session_events.h"
#include "index/indexer.h"

namespace pagehaul {

class IndexFeeder final : public SessionObserver {
 public:
  explicit IndexFeeder(Indexer& indexer) : indexer_(indexer) {}
  void on_file_saved(const FileSaved& saved) override {
    // The page's bytes come along unless the page is large (the indexing
    // thread need not read the file back), and so does its text when the
    // session made one: the text thread reports it right after the page, while
    // the page still waits in the queue.
    if (saved.page) {
      IndexedPage page;
      page.address = saved.address;
      page.saved_path = saved.path;
      if (saved.content.size() <= Indexer::kQueuedPageMax) page.bytes.assign(saved.content);
      indexer_.enqueue(std::move(page));
    } else if (!saved.of_page.empty() && !saved.content.empty()) {
      indexer_.supply_text(saved.of_page, saved.content);
    }
  }

 private:
  Indexer& indexer_;
};

}  // namespace pagehaul
