#pragma once
// Every page a session saves goes into the search index as it is saved, for the
// desktop program and the command line alike: on the engine thread that saved
// it, which Indexer::enqueue never makes wait for the database.
#include "control/session_events.h"
#include "index/indexer.h"

namespace pagehaul {

class IndexFeeder final : public SessionObserver {
 public:
  explicit IndexFeeder(Indexer& indexer) : indexer_(indexer) {}
  void on_file_saved(const FileSaved& saved) override {
    if (saved.page) indexer_.enqueue(IndexedPage{saved.address, saved.path, {}, {}, 0});
  }

 private:
  Indexer& indexer_;
};

}  // namespace pagehaul
