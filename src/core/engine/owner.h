#pragma once
// What the engine needs of the party that owns a download (the session: its log,
// its counts, the next pages of its queue) and of the crawl's download queue.
// The control layer provides both; the engine never sees how.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pagehaul {

enum LogChannel : int { kDownloadLog = 0, kSaveLog = 1 };

// Why a file was not saved: a code beside the words, so that a session counts
// and a front end decides from the code and only shows the words.
enum class FailReason : uint8_t {
  kHttpStatus,        // the server answered 4xx or 5xx
  kConnection,        // the server could not be reached or asked
  kTransferCut,       // the body broke off before its end
  kWrongContentType,  // the server sent a page where a picture or media file was asked for
  kSizeBound,         // larger than the program holds (a page, a stylesheet)
  kEmpty,             // the server answered with nothing
  kWriteError,        // the disk refused the file
  kTimeout,           // no bytes came for the network time-out
  kFiltered,          // the keyword lists refuse the address
  kRobots,            // robots.txt refuses an address the program found by itself
  kOther,             // no thread could be started, an unusable address
};
// A short English name of the reason ("http-status", "transfer-cut", ...).
const char* fail_reason_name(FailReason reason);

struct FileFailure {
  std::string address;
  FailReason reason = FailReason::kOther;
  std::string text;      // the reason in words ("HTTP 404", a curl error text)
  long http_status = 0;  // with kHttpStatus
  bool page = false;     // the page itself rather than a file it names
};

// What a saved file did to the copy in the save folder.
enum class FileChange : uint8_t {
  kNew,        // no file was there before
  kUpdated,    // an earlier copy was written over
  kUnchanged,  // the server said it has not changed (304): the copy stays as it is
  kGone,       // the server no longer has it (404, 410): the earlier copy is kept
};

struct FileSaved {
  std::string address;  // what was fetched ("" for a stylesheet rewritten from several)
  std::string path;     // where it is on disk
  int64_t bytes = 0;    // as written (0 when nothing was written)
  bool page = false;    // a web page (counted among the pages too)
  FileChange change = FileChange::kNew;
  // What was written, for an observer that would otherwise read it back (the
  // search index): a page's bytes as saved; a page text's text before its line
  // ends were translated. Valid only during the call; empty when not at hand.
  std::string_view content;
  // For a page's text: the saved page it was made from ("" when the page was not kept).
  std::string of_page;
};

class Owner {
 public:
  virtual ~Owner() = default;
  // Called on any engine thread; serialised by the log lock.
  virtual void log(std::string_view text, int channel) = 0;
  // Called once per file that was not saved, on the engine thread that gave it
  // up (a stop is no failure and is not reported). Not under the log lock.
  virtual void file_failed(const FileFailure& failure) = 0;
  // Called once per file written, on the engine thread that wrote it.
  virtual void file_saved(const FileSaved& saved) = 0;
  // The addresses of the next pages the session will start, as it will start
  // them (only those its filters let through), at most max. Called on an engine
  // thread while the current page works; the engine fetches their bodies ahead.
  virtual std::vector<std::string> next_pages(std::size_t max) {
    (void)max;
    return {};
  }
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
