/*
 * Works out which files a page needs and rewrites the references to them. plan_page scans the HTML
 * once and collects files, links and byte edits; stylesheets add further files later through
 * rewrite_stylesheet and follow_on. The plan hands those files to one dispatcher at a time and
 * releases fetched stylesheets in a fixed order, with that state under its lock. Once transfers
 * are over, mend_unsaved_references turns local paths to files that never arrived back into
 * absolute addresses.
 */
#include "engine/page_plan.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "base/file_bytes.h"
#include "engine/url_resolve.h"

namespace pagehaul {

namespace {

// Saved pages and stylesheets are read back whole at the end of a page; none is
// larger than what the page thread or a worker accepted.
constexpr std::size_t kMendReadMax = 256u * 1024 * 1024;

// kCounterCount must stay last, as it sizes the counters in plan_page; their initialiser needs a 1
// for each new counter, or its numbers start at 0.
enum Counter { kPictureCounter, kVideoCounter, kFlashCounter, kMusicCounter, kOtherCounter, kCounterCount };

Counter counter_of(FileClass c) {
  switch (c) {
    case FileClass::kPicture:
      return kPictureCounter;
    case FileClass::kVideo:
      return kVideoCounter;
    case FileClass::kFlash:
      return kFlashCounter;
    case FileClass::kMusic:
      return kMusicCounter;
    case FileClass::kSupport:
    case FileClass::kNone:
      break;
  }
  return kOtherCounter;
}

bool is_absolute_http(std::string_view value) { return is_http_url(clean_reference(value)); }

// Names a planned file where the plan has places to name it.
void place_file(PlannedFile& f, const PagePlan& plan) {
  // Without places f.place stays empty, which rewrite_stylesheet and mend_unsaved_references read
  // as no local copy.
  if (plan.places) f.place = plan.places->file(f.url, f.file_class, f.stylesheet, f.from_stylesheet);
}

}  // namespace

// Edits must come in ascending order, with offsets into the original bytes. One that starts before
// the previous end is dropped: on "abcdef", {1,3,"X"} then {2,4,"Y"} gives "aXdef".
std::string apply_edits(std::string_view bytes, const std::vector<ByteEdit>& edits) {
  std::string out;
  out.reserve(bytes.size() + edits.size() * 16);
  std::size_t at = 0;
  for (const ByteEdit& e : edits) {
    if (e.begin < at || e.end < e.begin || e.end > bytes.size()) continue;  // never overlaps by construction
    out.append(bytes.substr(at, e.begin - at));
    out.append(e.text);
    at = e.end;
  }
  out.append(bytes.substr(at));
  return out;
}

// Encodes what could end a quoted attribute or an unquoted url(). A percent sign passes through,
// so escapes already present are not encoded twice: "a b%20c&d" becomes "a%20b%20c&amp;d" in an
// attribute.
std::string reference_text(std::string_view url, bool in_html_attribute) {
  std::string out;
  out.reserve(url.size());
  for (const char c : url) {
    switch (c) {
      case '"':
        out += "%22";
        break;
      case '\'':
        out += "%27";
        break;
      case '(':
        out += "%28";
        break;
      case ')':
        out += "%29";
        break;
      case ' ':
        out += "%20";
        break;
      case '<':
        out += "%3C";
        break;
      case '>':
        out += "%3E";
        break;
      case '\\':
        out += "%5C";
        break;
      case '&':
        out += in_html_attribute ? "&amp;" : "&";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Answers the existing record for a known address, ignoring the class and flag passed this time.
// Null means the list is full or the address too long, and the caller falls back to the absolute
// address. The pointer is used after the lock is released, so follow_on_ must never move its
// elements.
PlannedFile* PagePlan::follow_on(const std::string& url, FileClass file_class, bool stylesheet) {
  std::lock_guard lock(lock_);
  for (PlannedFile& f : follow_on_)
    if (f.url == url) return &f;
  if (follow_on_.size() >= kFollowOnMax || url.size() >= kAddressCapacity) return nullptr;
  PlannedFile& f = follow_on_.emplace_back();
  f.url = url;
  f.file_class = file_class;
  f.stylesheet = stylesheet;
  f.from_stylesheet = true;
  f.number = static_cast<int16_t>(follow_on_.size());
  // Done before the lock is released, since another thread may find this record by its address and
  // read its place at once.
  place_file(f, *this);
  if (stylesheet) stylesheet_order_.push_back(&f);
  return &f;
}

void PagePlan::stylesheet_fetched(PlannedFile* file, FetchedStylesheet fetched) {
  std::lock_guard lock(lock_);
  fetched_.emplace_back(file, std::move(fetched));
}

// Hands out stylesheets in the order they were planned, one at a time, whichever arrives first.
// With A planned before B, a fetched B waits until A has been taken and commit_done called. A
// stylesheet never passed to stylesheet_fetched holds back all those after it.
PlannedFile* PagePlan::take_stylesheet_to_commit(FetchedStylesheet& fetched) {
  std::lock_guard lock(lock_);
  if (committing_ || next_commit_ >= stylesheet_order_.size()) return nullptr;
  PlannedFile* next = stylesheet_order_[next_commit_];
  const auto ready = std::find_if(fetched_.begin(), fetched_.end(), [next](const auto& f) { return f.first == next; });
  if (ready == fetched_.end()) return nullptr;
  fetched = std::move(ready->second);
  fetched_.erase(ready);
  ++next_commit_;
  committing_ = true;
  return next;
}

// Each stylesheet taken needs this call afterwards, or take_stylesheet_to_commit answers null from
// then on.
void PagePlan::commit_done() {
  std::lock_guard lock(lock_);
  committing_ = false;
}

// Finding the list empty and giving up the dispatcher role happen under one lock. A file added
// just afterwards therefore finds the role free to claim and is not left without a dispatcher.
PlannedFile* PagePlan::next_undispatched() {
  std::lock_guard lock(lock_);
  if (next_dispatch_ < follow_on_.size()) return &follow_on_[next_dispatch_++];
  dispatcher_running_ = false;
  return nullptr;
}

bool PagePlan::claim_dispatcher() {
  std::lock_guard lock(lock_);
  if (dispatcher_running_ || next_dispatch_ >= follow_on_.size()) return false;
  dispatcher_running_ = true;
  return true;
}

// Gives the role back without emptying the list; files still waiting stay there until the next
// successful claim.
void PagePlan::release_dispatcher() {
  std::lock_guard lock(lock_);
  dispatcher_running_ = false;
}

void PagePlan::note_saved_referrer(const std::string& path, bool stylesheet) {
  std::lock_guard lock(lock_);
  referrers_.push_back({path, stylesheet});
}

// Returns a copy, so the caller can read and rewrite the files without holding the lock.
std::vector<PagePlan::Referrer> PagePlan::referrers() {
  std::lock_guard lock(lock_);
  return referrers_;
}

std::vector<const PlannedFile*> PagePlan::unsaved_files() {
  std::vector<const PlannedFile*> out;
  auto take = [&](const PlannedFile& f) {
    // Any state but kSaved counts, including a transfer still running, so the answer is final only
    // once the transfers have ended.
    if (f.state.load() != static_cast<int>(FileState::kSaved)) out.push_back(&f);
  };
  for (const PlannedFile& f : files) take(f);
  std::lock_guard lock(lock_);
  for (const PlannedFile& f : follow_on_) take(f);
  return out;
}

std::shared_ptr<PagePlan> plan_page(std::string_view page, std::string_view page_url,
                                    const std::array<int32_t, kKindCount>& kinds,
                                    std::shared_ptr<const FilePlaces> places, std::string page_path) {
  auto plan = std::make_shared<PagePlan>();
  plan->page_url = std::string(without_fragment(page_url));
  plan->places = std::move(places);
  plan->page_path = std::move(page_path);
  const bool naming = plan->places != nullptr;
  const HtmlReferences found = scan_html(page);
  std::string base(page_url);
  if (!found.base_href.empty())
    if (auto b = resolve_url(page_url, found.base_href)) base = *b;

  int32_t counters[kCounterCount] = {1, 1, 1, 1, 1};
  // Points into plan->files, which must keep its elements in place as it grows.
  std::map<std::string, PlannedFile*> by_url;
  std::set<std::string> links_seen;
  for (const FoundReference& ref : found.references) {
    const std::optional<std::string> resolved = resolve_url(base, ref.value);
    if (!resolved) continue;  // same document, mailto:, javascript:, data: ...
    // Files are matched without the fragment: "s.svg#a" and "s.svg#b" share one file, and each
    // reference gets its own fragment back in its edit.
    const std::string url(without_fragment(*resolved));
    const std::string_view fragment = fragment_of(*resolved);
    const std::string extension = url_extension(url);
    // A place the browser goes to is never fetched for the page: it stays an
    // address, and the end of the session links it to a page saved then.
    FileClass c = ref.role == ReferenceRole::kNavigate ? FileClass::kNone : file_class_of(extension);
    // An import or stylesheet link counts whatever its extension, so "theme.php" can be a
    // stylesheet too.
    const bool stylesheet = ref.role == ReferenceRole::kCssImport ||
                            (ref.role == ReferenceRole::kLoad && ref.hint == ReferenceHint::kStylesheet) ||
                            (c == FileClass::kSupport && extension == "css");
    if (stylesheet) c = FileClass::kSupport;

    // An address too long for a worker slot is never fetched; it stays an address.
    if (c != FileClass::kNone && kinds[kind_of(c)] && url.size() < kAddressCapacity) {
      PlannedFile*& f = by_url[url];
      // Only the first reference to an address creates the file, so its class, stylesheet flag and
      // number hold for later ones.
      if (!f) {
        f = &plan->files.emplace_back();
        f->url = url;
        f->file_class = c;
        f->stylesheet = stylesheet;
        f->number = static_cast<int16_t>(counters[counter_of(c)]++);
        place_file(*f, *plan);
        if (stylesheet) plan->stylesheet_order_.push_back(f);
      }
      if (naming)
        plan->page_edits.push_back(
            {ref.begin, ref.end,
             reference_text(reference_between(plan->page_path, f->place) + std::string(fragment), ref.in_attribute)});
      continue;
    }
    // A picture whose kind is switched off is no link either, because its class is still kPicture.
    if (ref.role == ReferenceRole::kAnchor && c == FileClass::kNone && links_seen.insert(url).second)
      plan->links.push_back(url);
    // Anything else keeps working from the saved copy through its absolute address.
    if (naming && !is_absolute_http(ref.value))
      plan->page_edits.push_back({ref.begin, ref.end, reference_text(*resolved, ref.in_attribute)});
  }
  return plan;
}

// Resolves references against the stylesheet's own address, not the page's, and writes paths
// relative to css_path. Planning happens as a side effect: each resolved reference goes through
// follow_on.
std::string rewrite_stylesheet(std::string_view css, std::string_view css_url, const std::string& css_path,
                               PagePlan& plan) {
  std::vector<FoundReference> refs;
  scan_css(css, 0, refs);
  std::vector<ByteEdit> edits;
  for (const FoundReference& ref : refs) {
    const std::optional<std::string> resolved = resolve_url(css_url, ref.value);
    if (!resolved) continue;
    const std::string url(without_fragment(*resolved));
    const std::string extension = url_extension(url);
    const bool stylesheet = ref.role == ReferenceRole::kCssImport || extension == "css";
    const FileClass c = stylesheet ? FileClass::kSupport : file_class_of(extension);
    // Whatever a stylesheet loads (pictures, fonts, imports) is needed to show it.
    if (PlannedFile* f = plan.follow_on(url, c, stylesheet); f && !f->place.empty()) {
      edits.push_back(
          {ref.begin, ref.end,
           reference_text(reference_between(css_path, f->place) + std::string(fragment_of(*resolved)), false)});
    } else if (!is_absolute_http(ref.value)) {
      edits.push_back({ref.begin, ref.end, reference_text(*resolved, false)});
    }
  }
  return apply_edits(css, edits);
}

// Run this after the transfers have ended and the referrers are noted; a file saved later would
// already have lost its local references.
void mend_unsaved_references(PagePlan& plan) {
  const std::vector<const PlannedFile*> unsaved = plan.unsaved_files();
  if (unsaved.empty()) return;
  for (const PagePlan::Referrer& referrer : plan.referrers()) {
    std::string bytes;
    // A referrer that cannot be read within the limit keeps its references as they are.
    if (!read_file_bytes(referrer.path, bytes, kMendReadMax)) continue;
    std::vector<FoundReference> refs;
    if (referrer.stylesheet)
      scan_css(bytes, 0, refs);
    else
      refs = scan_html(bytes).references;
    // What this file wrote for each file not saved: its path from here.
    std::unordered_map<std::string, const PlannedFile*> written;
    // The keys are built anew for each referrer, because the relative path to one file depends on
    // where the referrer lies.
    for (const PlannedFile* f : unsaved)
      if (!f->place.empty()) written.emplace(reference_between(referrer.path, f->place), f);
    std::vector<ByteEdit> edits;
    for (const FoundReference& ref : refs) {
      const std::string value = clean_reference(ref.value);
      const auto f = written.find(std::string(without_fragment(value)));
      // References to saved files, and those already absolute, are not in the map and stay
      // untouched.
      if (f == written.end()) continue;
      edits.push_back(
          {ref.begin, ref.end, reference_text(f->second->url + std::string(fragment_of(value)), ref.in_attribute)});
    }
    if (!edits.empty()) replace_file_bytes(referrer.path, apply_edits(bytes, edits));
  }
}

}  // namespace pagehaul
