#pragma once
// What a page's saved copy refers to: every file it loads (one per distinct
// address, named where file_places.h says), the files its stylesheets load,
// and its links to other pages. Built once by the page thread; the link thread
// and the workers fetch from it, and the end of the page's work mends every
// reference whose file could not be saved.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/crawl_state.h"
#include "engine/file_places.h"
#include "engine/html_references.h"
#include "engine/name_book.h"
#include "engine/owner.h"
#include "engine/resource_class.h"

namespace pagehaul {

enum class FileState : int { kPending = 0, kSaved = 1, kFailed = 2 };

struct PlannedFile {
  std::string url;  // absolute, without fragment: what is fetched
  FileClass file_class = FileClass::kNone;
  bool stylesheet = false;       // rewritten as a stylesheet once fetched
  bool from_stylesheet = false;  // a follow-on file, saved in the css folder
  int16_t number = 0;            // its place among the page's files of its kind (or in the follow-on list)
  std::string place;             // where it is saved; empty in a plan made only to fetch ahead
  std::atomic<int> state{static_cast<int>(FileState::kPending)};
};

// A change to a file's bytes: [begin, end) becomes text.
struct ByteEdit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
};
// The bytes with the edits (sorted, not overlapping) applied; everything else as it was.
std::string apply_edits(std::string_view bytes, const std::vector<ByteEdit>& edits);

// A reference written into a saved file, escaped for where it stands: percent
// escapes for bytes that would end it, and "&amp;" inside HTML attributes.
std::string reference_text(std::string_view url, bool in_html_attribute);

// A stylesheet as its worker fetched it, waiting for its turn to be rewritten.
struct FetchedStylesheet {
  bool ok = false;
  FailReason why = FailReason::kOther;
  std::string reason;  // why it failed, in words (empty: a stop, or reported already)
  long status = 0;
  std::string css;      // the bytes as received
  std::string css_url;  // the address they came from (after redirects)
  std::string save_path;
  // Updating a copy: the validators the bytes came with, and whether the
  // server said the earlier copy is unchanged (css is then the kept body) or
  // gone (nothing to save: the earlier copy stays).
  Validators validators;
  FileChange change = FileChange::kNew;
};

class PagePlan {
 public:
  // Largest follow-on list: further stylesheet references keep their addresses.
  static constexpr std::size_t kFollowOnMax = 4096;

  std::string page_url;   // the page's own address, without fragment
  std::string page_path;  // where the page is (or would be) saved
  // Where files are saved; null in a plan made only to fetch ahead.
  std::shared_ptr<const FilePlaces> places;
  std::deque<PlannedFile> files;     // fixed once built
  std::vector<ByteEdit> page_edits;  // what the saved page changes
  std::vector<std::string> links;    // other pages' addresses, in page order, once each

  // The follow-on file for url (added when new): numbered by its place in the
  // list. nullptr when the list is full. Any thread.
  PlannedFile* follow_on(const std::string& url, FileClass file_class, bool stylesheet);
  // The next follow-on file not yet handed to a worker, or nullptr; in that case
  // the dispatcher is marked idle under the same lock, so a worker adding files
  // afterwards knows it must start a new one.
  PlannedFile* next_undispatched();
  // Called by a worker that added follow-on files: true when no dispatcher runs
  // and the caller must start one (it is then marked running).
  bool claim_dispatcher();
  void release_dispatcher();

  // Stylesheets are rewritten one at a time in a fixed order (the page's in page
  // order, then the follow-on ones in theirs), whenever their bytes arrive: the
  // follow-on numbers they give out are then the same however the fetches race.
  // The worker that fetched a stylesheet (or failed to) hands it in here ...
  void stylesheet_fetched(PlannedFile* file, FetchedStylesheet fetched);
  // ... and then takes, one caller at a time, each stylesheet whose turn has come;
  // commit_done after each. nullptr when none is ready or another caller commits.
  PlannedFile* take_stylesheet_to_commit(FetchedStylesheet& fetched);
  void commit_done();

  // A saved file whose references to planned files may need mending at the end.
  void note_saved_referrer(const std::string& path, bool stylesheet);
  struct Referrer {
    std::string path;
    bool stylesheet = false;
  };
  std::vector<Referrer> referrers();
  // Every planned file (page and follow-on) that was not saved.
  std::vector<const PlannedFile*> unsaved_files();

 private:
  std::mutex lock_;
  std::deque<PlannedFile> follow_on_;
  std::size_t next_dispatch_ = 0;
  bool dispatcher_running_ = false;
  std::vector<Referrer> referrers_;
  // Stylesheets in commit order, their fetched bytes while they wait, the next to commit.
  std::vector<PlannedFile*> stylesheet_order_;
  std::vector<std::pair<PlannedFile*, FetchedStylesheet>> fetched_;
  std::size_t next_commit_ = 0;
  bool committing_ = false;
  friend std::shared_ptr<PagePlan> plan_page(std::string_view, std::string_view, const std::array<int32_t, kKindCount>&,
                                             std::shared_ptr<const FilePlaces>, std::string);
};

// Plans a page. page_url is the address the page came from (after redirects);
// kinds the chosen kind boxes; places names the files and page_path is where
// the page itself is saved (no places: a plan to fetch ahead, without names or
// edits).
std::shared_ptr<PagePlan> plan_page(std::string_view page, std::string_view page_url,
                                    const std::array<int32_t, kKindCount>& kinds,
                                    std::shared_ptr<const FilePlaces> places = nullptr, std::string page_path = {});

// A stylesheet fetched from css_url and saved at css_path, with each url() and
// @import pointing at the follow-on file (added to the plan). The caller hands
// the new follow-on files to workers.
std::string rewrite_stylesheet(std::string_view css, std::string_view css_url, const std::string& css_path,
                               PagePlan& plan);

// The end of a page's work: in every saved file of the plan, the references to
// files that were not saved go back to their absolute addresses.
void mend_unsaved_references(PagePlan& plan);

}  // namespace pagehaul
