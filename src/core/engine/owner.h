#pragma once
// What the engine needs of the party that owns a download (the log and the
// completion step) and of the crawl's download queue. The control layer
// provides both; the engine never sees how.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pagehaul {

enum LogChannel : int { kDownloadLog = 0, kSaveLog = 1 };

class Owner {
 public:
  virtual ~Owner() = default;
  // Called on any engine thread; serialised by the log lock.
  virtual void log(std::string_view text, int channel) = 0;
  // Called on any engine thread when a file failed, with the reason in words (see
  // WindowPort::report_failure). Not under the log lock.
  virtual void report_failure(std::string_view address, std::string_view reason) = 0;
  // The addresses of the next pages the session will start, as it will start
  // them (only those its filters let through), at most max. Called on an engine
  // thread while the current page works; the engine fetches their bodies ahead.
  virtual std::vector<std::string> next_pages(std::size_t max) {
    (void)max;
    return {};
  }
  // Called on the watchdog thread once a page's work has ended.
  virtual void completion_step() = 0;
};

// The crawl's download queue as the page thread sees it.
class CrawlQueue {
 public:
  virtual ~CrawlQueue() = default;
  // Whether the page being saved names the site whose links the crawl follows:
  // the crawl's first page, and every page of a list run (each address of a
  // list is a start page of its own). Page thread.
  virtual bool page_names_site() const = 0;
  // Appends the page's links to other pages of its site (in page order), each
  // one not yet waiting, unless the crawl takes no links from this page (a
  // list run, or the depth limit reached). Page thread.
  virtual void queue_links(const std::vector<std::string>& links) = 0;
};

}  // namespace pagehaul
