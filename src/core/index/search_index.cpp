#include "index/search_index.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "base/utf8.h"
#include "index/page_reader.h"
#include "index/saved_pages.h"
#include "index/search_query.h"

namespace pagehaul {

namespace {

namespace fs = std::filesystem;

// Raised when the tables change shape; a database of a higher version is left alone.
constexpr int kSchemaVersion = 1;
// The snippet: characters shown before the first match, and in all.
constexpr std::size_t kSnippetLead = 30;
constexpr std::size_t kSnippetChars = 120;
constexpr char kEllipsis[] = "…";
// The ranking FTS5 sorts by itself (ORDER BY rank): a match in the title counts
// most, then the address, then the text.
constexpr char kRankSetting[] = "INSERT INTO pages_text(pages_text, rank) VALUES('rank', 'bm25(10.0, 2.0, 1.0)');";

constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS pages("
    " id INTEGER PRIMARY KEY,"
    " path TEXT NOT NULL UNIQUE,"
    " address TEXT NOT NULL,"
    " site TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " saved_at INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS pages_by_time ON pages(saved_at);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS pages_text USING fts5(title, address, body, tokenize='trigram');";

// One prepared statement, finalised however the caller leaves.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) { rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  int prepared() const { return rc_; }
  void bind(int at, const std::string& text) {
    sqlite3_bind_text(stmt_, at, text.data(), int(text.size()), SQLITE_TRANSIENT);
  }
  void bind(int at, int64_t value) { sqlite3_bind_int64(stmt_, at, value); }
  int step() { return sqlite3_step(stmt_); }
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::string text(int column) const {
    const auto* bytes = sqlite3_column_text(stmt_, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), sqlite3_column_bytes(stmt_, column))
                 : std::string();
  }
  int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Back from at over at most n characters (never into the middle of one).
std::size_t back_chars(std::string_view s, std::size_t at, std::size_t n) {
  while (at > 0 && n > 0) {
    --at;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    --n;
  }
  return at;
}
std::size_t forward_chars(std::string_view s, std::size_t at, std::size_t n) {
  while (at < s.size() && n > 0) {
    ++at;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    --n;
  }
  return at;
}

// A stretch of text around the first match of any term, on one line, with the
// matches marked.
void make_snippet(const std::string& text, const std::vector<std::string>& terms, SearchHit& hit) {
  const std::string lower_text = ascii_lower(text);
  std::vector<std::string> lower_terms;
  for (const std::string& t : terms) lower_terms.push_back(ascii_lower(t));
  std::size_t first = std::string::npos;
  for (const std::string& t : lower_terms) first = std::min(first, lower_text.find(t));
  if (first == std::string::npos) first = 0;
  const std::size_t start = back_chars(text, first, kSnippetLead);
  const std::size_t end = forward_chars(text, start, kSnippetChars);
  std::string window;
  if (start > 0) window += kEllipsis;
  bool space = false;
  for (std::size_t i = start; i < end; ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\t' || c == ' ' || c == '\r') {
      space = true;
      continue;
    }
    if (space && !window.empty() && window != kEllipsis) window += ' ';
    space = false;
    window += c;
  }
  if (end < text.size()) window += kEllipsis;
  hit.snippet = window;
  const std::string lower_window = ascii_lower(window);
  std::vector<std::pair<std::size_t, std::size_t>> marks;
  for (const std::string& t : lower_terms) {
    if (t.empty()) continue;
    for (std::size_t at = lower_window.find(t); at != std::string::npos; at = lower_window.find(t, at + t.size()))
      marks.emplace_back(at, t.size());
  }
  std::sort(marks.begin(), marks.end());
  for (const auto& mark : marks) {
    if (!hit.marks.empty() && mark.first <= hit.marks.back().first + hit.marks.back().second) {
      const std::size_t end_at = std::max(hit.marks.back().first + hit.marks.back().second, mark.first + mark.second);
      hit.marks.back().second = end_at - hit.marks.back().first;
    } else {
      hit.marks.push_back(mark);
    }
  }
}

// Whether a saved file is gone (not merely unreadable for a moment).
bool file_gone(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string search_database_path(const std::string& data_folder) { return data_folder + "/" + kSearchDatabaseName; }

SearchIndex::~SearchIndex() { close(); }

void SearchIndex::close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

IndexStatus SearchIndex::fail(int rc, const char* what) {
  IndexStatus status;
  const int primary = rc & 0xFF;
  const char* detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  status.message = std::string(what) + ": " + (detail ? detail : sqlite3_errstr(rc)) + " (" + path_ + ")";
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
    status.error = IndexError::kDamaged;
    status.message = "the search index " + path_ + " is damaged (" + (detail ? detail : "") + ")";
  } else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    status.error = IndexError::kBusy;
  } else if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_READONLY) {
    status.error = IndexError::kCannotOpen;
  } else {
    status.error = IndexError::kFailed;
  }
  return status;
}

IndexStatus SearchIndex::exec(const char* sql, const char* what) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? IndexStatus{} : fail(rc, what);
}

IndexStatus SearchIndex::open(const std::string& path, bool* created) {
  close();
  path_ = path;
  // SQLite would take "" for a temporary database that vanishes on close.
  if (path.empty()) return {IndexError::kCannotOpen, "no data folder holds a search index"};
  std::error_code ec;
  const bool fresh = !fs::exists(path, ec) || fs::file_size(path, ec) == 0;
  if (created) *created = fresh;
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    IndexStatus status = fail(rc, "cannot open the search index");
    close();
    return status;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  IndexStatus status = create_schema();
  if (!status.ok()) close();
  return status;
}

IndexStatus SearchIndex::create_schema() {
  // The first read of the file: a file that is no database fails here.
  int version = 0;
  {
    Statement read(db_, "PRAGMA user_version");
    int rc = read.prepared();
    if (rc == SQLITE_OK) rc = read.step();
    if (rc != SQLITE_ROW) return fail(rc, "cannot read the search index");
    version = static_cast<int>(read.integer(0));
  }
  if (version > kSchemaVersion) {
    return {IndexError::kFailed, "the search index " + path_ + " was made by a newer version of the program"};
  }
  {
    // WAL: a kill leaves the last commit, readers never wait for the writer.
    Statement wal(db_, "PRAGMA journal_mode=WAL");
    int rc = wal.prepared();
    if (rc == SQLITE_OK) rc = wal.step();
    if (rc != SQLITE_ROW) return fail(rc, "cannot switch the search index to WAL");
  }
  // A kill (not a power cut) loses no commit with NORMAL in WAL mode.
  if (IndexStatus s = exec("PRAGMA synchronous=NORMAL", "cannot set up the search index"); !s.ok()) return s;
  if (version == kSchemaVersion) {
    // Both tables must be there and readable; a missing one means a file made by something else.
    Statement probe(db_, "SELECT rowid FROM pages_text LIMIT 1");
    if (probe.prepared() != SQLITE_OK) return fail(probe.prepared(), "cannot read the search index");
    const int rc = probe.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(rc, "cannot read the search index");
    Statement pages(db_, "SELECT id FROM pages LIMIT 1");
    if (pages.prepared() != SQLITE_OK) return fail(pages.prepared(), "cannot read the search index");
    return {};
  }
  if (IndexStatus s = exec("BEGIN IMMEDIATE", "cannot create the search index"); !s.ok()) return s;
  IndexStatus s = exec(kSchema, "cannot create the search index");
  if (s.ok()) s = exec(kRankSetting, "cannot create the search index");
  if (s.ok()) s = exec("PRAGMA user_version=1", "cannot create the search index");
  if (s.ok()) s = exec("COMMIT", "cannot create the search index");
  if (!s.ok()) rollback();
  return s;
}

IndexStatus SearchIndex::begin() { return exec("BEGIN IMMEDIATE", "cannot write the search index"); }
IndexStatus SearchIndex::commit() { return exec("COMMIT", "cannot write the search index"); }
void SearchIndex::rollback() {
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

IndexStatus SearchIndex::write_rows(const PageRecord& page) {
  std::optional<int64_t> id;
  {
    Statement find(db_, "SELECT id FROM pages WHERE path = ?1");
    if (find.prepared() != SQLITE_OK) return fail(find.prepared(), "cannot write the search index");
    find.bind(1, page.saved_path);
    const int rc = find.step();
    if (rc == SQLITE_ROW)
      id = find.integer(0);
    else if (rc != SQLITE_DONE)
      return fail(rc, "cannot write the search index");
  }
  if (id) {
    Statement update(db_, "UPDATE pages SET address = ?1, site = ?2, title = ?3, saved_at = ?4 WHERE id = ?5");
    Statement drop(db_, "DELETE FROM pages_text WHERE rowid = ?1");
    for (const Statement* s : {&update, &drop})
      if (s->prepared() != SQLITE_OK) return fail(s->prepared(), "cannot write the search index");
    update.bind(1, page.address);
    update.bind(2, page.site_folder);
    update.bind(3, page.title);
    update.bind(4, page.saved_at);
    update.bind(5, *id);
    if (const int rc = update.step(); rc != SQLITE_DONE) return fail(rc, "cannot write the search index");
    drop.bind(1, *id);
    if (const int rc = drop.step(); rc != SQLITE_DONE) return fail(rc, "cannot write the search index");
  } else {
    Statement insert(db_, "INSERT INTO pages(path, address, site, title, saved_at) VALUES(?1, ?2, ?3, ?4, ?5)");
    if (insert.prepared() != SQLITE_OK) return fail(insert.prepared(), "cannot write the search index");
    insert.bind(1, page.saved_path);
    insert.bind(2, page.address);
    insert.bind(3, page.site_folder);
    insert.bind(4, page.title);
    insert.bind(5, page.saved_at);
    if (const int rc = insert.step(); rc != SQLITE_DONE) return fail(rc, "cannot write the search index");
    id = sqlite3_last_insert_rowid(db_);
  }
  Statement text(db_, "INSERT INTO pages_text(rowid, title, address, body) VALUES(?1, ?2, ?3, ?4)");
  if (text.prepared() != SQLITE_OK) return fail(text.prepared(), "cannot write the search index");
  text.bind(1, *id);
  text.bind(2, page.title);
  text.bind(3, page.address);
  text.bind(4, page.text);
  if (const int rc = text.step(); rc != SQLITE_DONE) return fail(rc, "cannot write the search index");
  return {};
}

IndexStatus SearchIndex::put(const PageRecord& page) {
  if (!db_) return {IndexError::kCannotOpen, "the search index is not open"};
  const bool own_transaction = sqlite3_get_autocommit(db_) != 0;
  if (own_transaction)
    if (IndexStatus s = begin(); !s.ok()) return s;
  IndexStatus status = write_rows(page);
  if (own_transaction) {
    if (status.ok()) status = commit();
    if (!status.ok()) rollback();
  }
  return status;
}

IndexStatus SearchIndex::remove(const std::string& saved_path) {
  if (!db_) return {IndexError::kCannotOpen, "the search index is not open"};
  const bool own_transaction = sqlite3_get_autocommit(db_) != 0;
  if (own_transaction)
    if (IndexStatus s = begin(); !s.ok()) return s;
  IndexStatus status;
  {
    Statement text(db_, "DELETE FROM pages_text WHERE rowid IN (SELECT id FROM pages WHERE path = ?1)");
    Statement row(db_, "DELETE FROM pages WHERE path = ?1");
    for (Statement* s : {&text, &row}) {
      if (!status.ok()) break;
      if (s->prepared() != SQLITE_OK) {
        status = fail(s->prepared(), "cannot write the search index");
        break;
      }
      s->bind(1, saved_path);
      if (const int rc = s->step(); rc != SQLITE_DONE) status = fail(rc, "cannot write the search index");
    }
  }
  if (own_transaction) {
    if (status.ok()) status = commit();
    if (!status.ok()) rollback();
  }
  return status;
}

IndexStatus SearchIndex::search(const std::string& query, std::size_t limit, SearchResult& result) {
  result = {};
  if (!db_) return {IndexError::kCannotOpen, "the search index is not open"};
  const SearchTerms terms = parse_query(query);
  if (terms.empty() || limit == 0) return {};
  // First the pages in their order, as row ids only (a sort of every match with
  // its text would cost more than all the rest); then each page's record and
  // text, until limit pages whose files are there have been found. The shape of
  // the statement depends on how many terms there are, never on their text:
  // every term is a bound parameter.
  std::string sql;
  if (!terms.indexed.empty()) {
    sql = "SELECT t.rowid FROM pages_text t WHERE pages_text MATCH ?1";
  } else {
    // Short terms only: the newest pages first, read in that order until enough are found.
    sql = "SELECT t.rowid FROM pages p CROSS JOIN pages_text t ON t.rowid = p.id WHERE 1";
  }
  int parameter = terms.indexed.empty() ? 1 : 2;
  for (const std::string& term : terms.scanned) {
    const std::string p = "?" + std::to_string(parameter++);
    // lower() copies the text: only for terms that have a letter to fold.
    const bool fold = std::any_of(term.begin(), term.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) ||
                      std::any_of(term.begin(), term.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const auto in = [&](const char* column) {
      return fold ? "instr(lower(t." + std::string(column) + "), " + p + ") > 0"
                  : "instr(t." + std::string(column) + ", " + p + ") > 0";
    };
    sql += " AND (" + in("title") + " OR " + in("address") + " OR " + in("body") + ")";
  }
  sql += terms.indexed.empty() ? " ORDER BY p.saved_at DESC" : " ORDER BY rank";
  Statement select(db_, sql);
  Statement details(db_,
                    "SELECT p.path, p.address, p.site, p.title, p.saved_at, t.body FROM pages p, pages_text t"
                    " WHERE p.id = ?1 AND t.rowid = ?1");
  for (const Statement* s : {&select, &details})
    if (s->prepared() != SQLITE_OK) return fail(s->prepared(), "cannot search the index");
  parameter = 1;
  if (!terms.indexed.empty()) select.bind(parameter++, fts_expression(terms.indexed));
  for (const std::string& term : terms.scanned) select.bind(parameter++, ascii_lower(term));
  const std::vector<std::string> all = terms.all();
  std::vector<std::string> gone;
  int rc = SQLITE_DONE;
  while (result.hits.size() < limit && (rc = select.step()) == SQLITE_ROW) {
    details.reset();
    details.bind(1, select.integer(0));
    const int found = details.step();
    if (found == SQLITE_DONE) continue;  // a text row without its page row: nothing to show
    if (found != SQLITE_ROW) return fail(found, "cannot search the index");
    SearchHit hit;
    hit.saved_path = details.text(0);
    // Checked as it is shown: a file the user removed leaves the answer and the index.
    if (file_gone(hit.saved_path)) {
      gone.push_back(hit.saved_path);
      continue;
    }
    hit.address = details.text(1);
    hit.site_folder = details.text(2);
    hit.title = details.text(3);
    hit.saved_at = details.integer(4);
    make_snippet(details.text(5), all, hit);
    result.hits.push_back(std::move(hit));
  }
  if (result.hits.size() < limit && rc != SQLITE_DONE) return fail(rc, "cannot search the index");
  select.reset();
  details.reset();
  for (const std::string& path : gone) {
    // A failed removal only means the row is dropped again next time.
    if (remove(path).ok()) ++result.dropped;
  }
  return {};
}

IndexStatus SearchIndex::reindex(const std::string& save_root, ReindexCounts* counts) {
  if (!db_) return {IndexError::kCannotOpen, "the search index is not open"};
  std::error_code ec;
  const std::string root = without_trailing_slashes(fs::absolute(save_root, ec).lexically_normal().string());
  const std::vector<SavedPageFile> files = find_saved_pages(root);
  ReindexCounts done;
  if (IndexStatus s = begin(); !s.ok()) return s;
  IndexStatus status;
  {
    // The rows of this save root only: pages kept under another root stay.
    // The paths below root sort (bytewise) from "root/" up to, not including,
    // "root0", '0' being the byte after '/'; a range on the path's index.
    const std::string prefix = root == "/" ? root : root + "/";
    const std::string after = prefix.substr(0, prefix.size() - 1) + "0";
    const std::string below = "(SELECT id FROM pages WHERE path >= ?1 AND path < ?2)";
    Statement text(db_, "DELETE FROM pages_text WHERE rowid IN " + below);
    Statement rows(db_, "DELETE FROM pages WHERE id IN " + below);
    for (Statement* s : {&text, &rows}) {
      if (s->prepared() != SQLITE_OK) {
        status = fail(s->prepared(), "cannot rebuild the search index");
        break;
      }
      s->bind(1, prefix);
      s->bind(2, after);
      if (const int rc = s->step(); rc != SQLITE_DONE) {
        status = fail(rc, "cannot rebuild the search index");
        break;
      }
    }
  }
  for (std::size_t i = 0; status.ok() && i < files.size(); ++i) {
    PageRecord page;
    page.address = files[i].address;
    page.site_folder = files[i].site_folder;
    page.saved_at = files[i].saved_at;
    if (!read_saved_page(files[i].path, page)) {
      ++done.skipped;
      continue;
    }
    status = write_rows(page);
    if (status.ok()) ++done.pages;
  }
  if (status.ok()) status = commit();
  if (!status.ok()) rollback();
  if (counts) *counts = done;
  return status;
}

int64_t SearchIndex::page_count() {
  if (!db_) return 0;
  Statement count(db_, "SELECT count(*) FROM pages");
  return count.prepared() == SQLITE_OK && count.step() == SQLITE_ROW ? count.integer(0) : 0;
}

IndexStatus SearchIndex::check() {
  if (!db_) return {IndexError::kCannotOpen, "the search index is not open"};
  {
    Statement quick(db_, "PRAGMA quick_check");
    if (quick.prepared() != SQLITE_OK) return fail(quick.prepared(), "cannot check the search index");
    const int rc = quick.step();
    if (rc != SQLITE_ROW) return fail(rc, "cannot check the search index");
    if (quick.text(0) != "ok") return {IndexError::kDamaged, "the search index " + path_ + " is damaged"};
  }
  if (IndexStatus s =
          exec("INSERT INTO pages_text(pages_text) VALUES('integrity-check')", "cannot check the search index");
      !s.ok())
    return s;
  Statement counts(db_, "SELECT (SELECT count(*) FROM pages), (SELECT count(*) FROM pages_text)");
  if (counts.prepared() != SQLITE_OK || counts.step() != SQLITE_ROW)
    return fail(counts.prepared(), "cannot check the search index");
  if (counts.integer(0) != counts.integer(1))
    return {IndexError::kDamaged, "the search index " + path_ + " has rows without their text"};
  return {};
}

bool set_damaged_database_aside(const std::string& path) {
  std::error_code ec;
  for (const char* part : {"", "-wal", "-shm"}) {
    const std::string from = path + part;
    const std::string to = path + kDamagedSuffix + part;
    fs::remove(to, ec);
    if (fs::exists(fs::symlink_status(from, ec))) {
      fs::rename(from, to, ec);
      if (ec) return false;
    }
  }
  return true;
}

IndexStatus open_or_rebuild(SearchIndex& index, const std::string& path, const std::string& save_root, bool* rebuilt,
                            ReindexCounts* counts) {
  if (rebuilt) *rebuilt = false;
  bool created = false;
  IndexStatus status = index.open(path, &created);
  if (status.error == IndexError::kDamaged) {
    index.close();
    if (!set_damaged_database_aside(path))
      return {IndexError::kFailed, status.message + "; it cannot be moved aside to make a new one"};
    status = index.open(path, &created);
    created = true;
  }
  if (!status.ok() || !created || save_root.empty()) return status;
  status = index.reindex(save_root, counts);
  if (status.ok() && rebuilt) *rebuilt = true;
  return status;
}

IndexStatus rebuild_damaged(SearchIndex& index, const std::string& save_root, ReindexCounts* counts) {
  const std::string path = index.path();
  index.close();
  if (!set_damaged_database_aside(path))
    return {IndexError::kFailed, "the damaged search index " + path + " cannot be moved aside to make a new one"};
  return open_or_rebuild(index, path, save_root, nullptr, counts);
}

bool read_saved_page(const std::string& saved_path, PageRecord& page) {
  const int fd = ::open(saved_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  std::string bytes;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kIndexedPageMax;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (ok && got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = n == 0;
      if (n == 0) break;
      if (n > 0) got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  if (!ok) return false;
  PageContent content = read_page_content(bytes);
  page.saved_path = saved_path;
  page.title = std::move(content.title);
  page.text = std::move(content.text);
  if (page.title.empty()) page.title = fs::path(saved_path).stem().string();
  if (page.site_folder.empty()) page.site_folder = site_folder_of(saved_path);
  if (page.saved_at == 0) page.saved_at = st.st_mtime;
  return true;
}

}  // namespace pagehaul
