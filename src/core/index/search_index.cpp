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
#include "index/case_fold.h"
#include "index/compressed_text.h"
#include "index/page_match.h"
#include "index/page_reader.h"
#include "index/saved_pages.h"
#include "index/search_query.h"
#include "index/trigram_tokenizer.h"

namespace pagehaul {

namespace {

namespace fs = std::filesystem;

// Raised when the tables change shape. An older database is emptied and made
// anew, to be filled again from the saved folders (its rows are never read in
// the new shape); a database of a higher version is left alone.
//   1: the text kept in the full-text table, whose index held every trigram's
//      positions (four times the text).
//   2: the text deflated in pages_body; the full-text tables (every column,
//      and the titles alone) hold no text and only which pages hold each
//      trigram; page ids follow the order pages were saved in.
constexpr int kSchemaVersion = 2;
// Every column is written to the full-text index with these two characters
// after it, which no query holds (a query keeps no control characters): each
// character of a column then begins a trigram, and a term of one or two
// characters is looked up among the trigrams it begins.
constexpr char kColumnEnd[] = "\x01\x01";
// A short term that begins more trigrams than this is common: it narrows the
// candidates too little for the cost of its look-up, and is checked in the
// text only.
constexpr std::size_t kShortTermTrigramsMax = 16;
// Candidates up to this many are all read and checked and the pages ranked by
// how well they answer the query (page_match.h). Beyond it (a word on nearly
// every page), reading every text would cost more than the rest of the query:
// the pages whose titles hold every term come first, then the rest, newest
// first, and texts are read in that order only until enough pages are found.
constexpr std::size_t kRankedCandidatesMax = 1000;

constexpr char kSchema[] =
    "CREATE TABLE pages("
    " id INTEGER PRIMARY KEY,"
    " path TEXT NOT NULL UNIQUE,"
    " address TEXT NOT NULL,"
    " site TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " saved_at INTEGER NOT NULL);"
    // Apart from pages, so that a walk over every page's record reads no text.
    "CREATE TABLE pages_body(id INTEGER PRIMARY KEY, size INTEGER NOT NULL, deflated BLOB NOT NULL);"
    // Contentless: the text is kept once, deflated, in pages_body.
    "CREATE VIRTUAL TABLE pages_text USING fts5(title, address, body, tokenize='trigram', content='', detail=none);"
    // The titles alone, for the pages whose titles hold a query's words: small.
    "CREATE VIRTUAL TABLE pages_title USING fts5(title, tokenize='trigram', content='', detail=none);";
// The trigrams the index holds, for the look-up of short terms; one per connection.
constexpr char kVocabulary[] =
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.pages_vocab USING fts5vocab(main, pages_text, 'row')";
// The page cache of a connection, in KiB (SQLite's own is 2 MiB).
constexpr char kCacheSize[] = "PRAGMA cache_size=-16384";
// Just above every UTF-8 text that begins with a given text, when appended to it.
constexpr char kAfterEveryCharacter[] = "\xF4\x90";

// What the writing runs for every page, prepared once per connection.
constexpr char kFindPage[] = "SELECT id FROM pages WHERE path = ?1";
constexpr char kInsertPage[] = "INSERT INTO pages(path, address, site, title, saved_at) VALUES(?1, ?2, ?3, ?4, ?5)";
constexpr char kInsertBody[] = "INSERT INTO pages_body(id, size, deflated) VALUES(?1, ?2, ?3)";
constexpr char kInsertWords[] = "INSERT INTO pages_text(rowid, title, address, body) VALUES(?1, ?2, ?3, ?4)";
constexpr char kInsertTitle[] = "INSERT INTO pages_title(rowid, title) VALUES(?1, ?2)";
// A full-text table without content forgets a row only when given the very
// text it was given.
constexpr char kForgetWords[] =
    "INSERT INTO pages_text(pages_text, rowid, title, address, body) VALUES('delete', ?1, ?2, ?3, ?4)";
constexpr char kForgetTitle[] = "INSERT INTO pages_title(pages_title, rowid, title) VALUES('delete', ?1, ?2)";
constexpr char kDropBody[] = "DELETE FROM pages_body WHERE id = ?1";
constexpr char kDropPage[] = "DELETE FROM pages WHERE id = ?1";

// One prepared statement, finalised however the caller leaves; or one the
// connection keeps (SearchIndex::kept_statement), reset and left for its next use.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) { rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr); }
  Statement(sqlite3* db, const char* sql, sqlite3_stmt* kept) : stmt_(kept), kept_(kept != nullptr) {
    if (!kept_) rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() {
    if (kept_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    } else {
      sqlite3_finalize(stmt_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  int prepared() const { return rc_; }
  void bind(int at, const std::string& text) {
    sqlite3_bind_text(stmt_, at, text.data(), int(text.size()), SQLITE_TRANSIENT);
  }
  // Without a copy: the bytes must outlive every step of the statement (declared before it).
  void bind_kept(int at, std::string_view text) {
    sqlite3_bind_text(stmt_, at, text.data(), int(text.size()), SQLITE_STATIC);
  }
  void bind_blob_kept(int at, std::string_view bytes) {
    sqlite3_bind_blob(stmt_, at, bytes.data(), int(bytes.size()), SQLITE_STATIC);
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
  std::string_view blob(int column) const {
    const void* bytes = sqlite3_column_blob(stmt_, column);
    return bytes ? std::string_view(static_cast<const char*>(bytes), sqlite3_column_bytes(stmt_, column))
                 : std::string_view();
  }
  int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
  bool kept_ = false;
};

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

// A page's record and text, as the search reads it.
struct StoredPage {
  SearchHit hit;  // the record; snippet and marks not yet made
  std::string text;
  FoldedPage folded;
};

// A candidate page in the order it is read.
struct Ranked {
  int64_t id = 0;
  double score = 0;
  int64_t saved_at = 0;
  bool operator<(const Ranked& other) const {
    if (score != other.score) return score > other.score;
    if (saved_at != other.saved_at) return saved_at > other.saved_at;
    return id > other.id;
  }
};

}  // namespace

std::string search_database_path(const std::string& data_folder) { return data_folder + "/" + kSearchDatabaseName; }

SearchIndex::~SearchIndex() { close(); }

void SearchIndex::close() {
  for (const auto& [sql, stmt] : kept_) sqlite3_finalize(stmt);
  kept_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

sqlite3_stmt* SearchIndex::kept_statement(const char* sql) {
  for (const auto& [kept_sql, stmt] : kept_)
    if (kept_sql == sql) return sqlite3_stmt_busy(stmt) ? nullptr : stmt;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  kept_.emplace_back(sql, stmt);
  return stmt;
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

IndexStatus SearchIndex::damaged(const std::string& why) {
  return {IndexError::kDamaged, "the search index " + path_ + " is damaged (" + why + ")"};
}

IndexStatus SearchIndex::open(const std::string& path, bool* created) {
  close();
  path_ = path;
  if (created) *created = false;
  // SQLite would take "" for a temporary database that vanishes on close.
  if (path.empty()) return {IndexError::kCannotOpen, "no data folder holds a search index"};
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    IndexStatus status = fail(rc, "cannot open the search index");
    close();
    return status;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Before the tables are first touched: they take the tokenizer by name when opened.
  register_distinct_trigram_tokenizer(db_);
  bool made = false;
  IndexStatus status = create_schema(made);
  if (!status.ok()) close();
  if (status.ok() && created) *created = made;
  return status;
}

IndexStatus SearchIndex::read_version(int& version) {
  Statement read(db_, "PRAGMA user_version");
  int rc = read.prepared();
  if (rc == SQLITE_OK) rc = read.step();
  if (rc != SQLITE_ROW) return fail(rc, "cannot read the search index");
  version = static_cast<int>(read.integer(0));
  return {};
}

IndexStatus SearchIndex::create_schema(bool& made) {
  // The first read of the file: a file that is no database fails here.
  int version = 0;
  if (IndexStatus s = read_version(version); !s.ok()) return s;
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
  // A query over every page walks the records and the index's lists of the
  // common trigrams: kept in memory between queries rather than read again.
  if (IndexStatus s = exec(kCacheSize, "cannot set up the search index"); !s.ok()) return s;
  if (version < kSchemaVersion) {
    if (IndexStatus s = exec("BEGIN IMMEDIATE", "cannot create the search index"); !s.ok()) return s;
    // Another connection may have made the tables since the first look.
    IndexStatus s = read_version(version);
    if (s.ok() && version < kSchemaVersion) {
      // An older version's rows are dropped, never read: the caller fills the new tables from the saved folders.
      s = exec(
          "DROP TABLE IF EXISTS pages_text; DROP TABLE IF EXISTS pages_title; DROP TABLE IF EXISTS pages_body;"
          " DROP TABLE IF EXISTS pages;",
          "cannot create the search index");
      if (s.ok()) s = exec(kSchema, "cannot create the search index");
      const std::string set_version = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
      if (s.ok()) s = exec(set_version.c_str(), "cannot create the search index");
      made = s.ok();
    }
    if (s.ok()) s = exec("COMMIT", "cannot create the search index");
    if (!s.ok()) {
      rollback();
      made = false;
      return s;
    }
    // The old tables' pages are free now: give them back to the file system
    // (when another connection is reading, they are simply reused later).
    if (made && version > 0) sqlite3_exec(db_, "VACUUM", nullptr, nullptr, nullptr);
  }
  // Every table must be there and readable; a missing one means a file made by something else.
  for (const char* probe_sql : {"SELECT rowid FROM pages_text LIMIT 1", "SELECT rowid FROM pages_title LIMIT 1",
                                "SELECT id FROM pages LIMIT 1", "SELECT id FROM pages_body LIMIT 1"}) {
    Statement probe(db_, probe_sql);
    if (probe.prepared() != SQLITE_OK) return fail(probe.prepared(), "cannot read the search index");
    const int rc = probe.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(rc, "cannot read the search index");
  }
  return exec(kVocabulary, "cannot read the search index");
}

IndexStatus SearchIndex::begin() { return exec("BEGIN IMMEDIATE", "cannot write the search index"); }
IndexStatus SearchIndex::commit() { return exec("COMMIT", "cannot write the search index"); }
void SearchIndex::rollback() {
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

namespace {

constexpr char kStoredPage[] =
    "SELECT p.path, p.address, p.site, p.title, p.saved_at, b.size, b.deflated FROM pages p, pages_body b"
    " WHERE p.id = ?1 AND b.id = ?1";
// What read_stored answers for a text that does not inflate to its size.
constexpr int kUnreadableText = -1;

// The record and text of page id (a statement of kStoredPage): SQLITE_ROW,
// SQLITE_DONE when there is no such page, kUnreadableText, or SQLite's error.
// The columns are folded for match, when given.
int read_stored(Statement& stored, TextInflater& inflater, int64_t id, StoredPage& page, const PageMatch* match) {
  stored.reset();
  stored.bind(1, id);
  const int rc = stored.step();
  if (rc != SQLITE_ROW) return rc;
  page.hit.saved_path = stored.text(0);
  page.hit.address = stored.text(1);
  page.hit.site_folder = stored.text(2);
  page.hit.title = stored.text(3);
  page.hit.saved_at = stored.integer(4);
  const int64_t size = stored.integer(5);
  if (size < 0 || static_cast<uint64_t>(size) > kIndexedTextMax) return kUnreadableText;
  std::optional<std::string> text = inflater.inflate(stored.blob(6), static_cast<std::size_t>(size));
  if (!text) return kUnreadableText;
  page.text = std::move(*text);
  if (match) page.folded = match->fold(page.hit.title, page.hit.address, page.text);
  return SQLITE_ROW;
}

}  // namespace

IndexStatus SearchIndex::forget_text(int64_t id) {
  // A full-text table without content forgets a row only when given the very
  // text it was given, which pages and pages_body keep.
  Statement stored(db_, kStoredPage, kept_statement(kStoredPage));
  Statement forget(db_, kForgetWords, kept_statement(kForgetWords));
  Statement forget_title(db_, kForgetTitle, kept_statement(kForgetTitle));
  for (const Statement* s : {&stored, &forget, &forget_title})
    if (s->prepared() != SQLITE_OK) return fail(s->prepared(), "cannot write the search index");
  StoredPage page;
  const int rc = read_stored(stored, inflater_, id, page, nullptr);
  if (rc == SQLITE_DONE) return {};
  if (rc == kUnreadableText) return damaged("a page's text cannot be read back");
  if (rc != SQLITE_ROW) return fail(rc, "cannot write the search index");
  forget.bind(1, id);
  forget.bind(2, page.hit.title + kColumnEnd);
  forget.bind(3, page.hit.address + kColumnEnd);
  forget.bind(4, page.text + kColumnEnd);
  if (const int done = forget.step(); done != SQLITE_DONE) return fail(done, "cannot write the search index");
  forget_title.bind(1, id);
  forget_title.bind(2, page.hit.title + kColumnEnd);
  if (const int done = forget_title.step(); done != SQLITE_DONE) return fail(done, "cannot write the search index");
  return {};
}

IndexStatus SearchIndex::write_rows(const PageRecord& page) {
  {
    // A page saved again leaves its rows and comes back under a new id: ids
    // follow the order pages were saved in, the order of "newest first".
    Statement find(db_, kFindPage, kept_statement(kFindPage));
    if (find.prepared() != SQLITE_OK) return fail(find.prepared(), "cannot write the search index");
    find.bind(1, page.saved_path);
    const int rc = find.step();
    if (rc == SQLITE_ROW) {
      if (IndexStatus s = drop_rows(find.integer(0)); !s.ok()) return s;
    } else if (rc != SQLITE_DONE) {
      return fail(rc, "cannot write the search index");
    }
  }
  Statement insert(db_, kInsertPage, kept_statement(kInsertPage));
  if (insert.prepared() != SQLITE_OK) return fail(insert.prepared(), "cannot write the search index");
  insert.bind(1, page.saved_path);
  insert.bind(2, page.address);
  insert.bind(3, page.site_folder);
  insert.bind(4, page.title);
  insert.bind(5, page.saved_at);
  if (const int rc = insert.step(); rc != SQLITE_DONE) return fail(rc, "cannot write the search index");
  const int64_t id = sqlite3_last_insert_rowid(db_);
  // Bound as they are, not copied again: each outlives the statements' steps.
  const std::string_view text = cut_utf8(page.text, kIndexedTextMax);
  const std::string deflated = deflater_.deflate(text);
  const std::string title_column = page.title + kColumnEnd;
  const std::string address_column = page.address + kColumnEnd;
  std::string text_column;
  text_column.reserve(text.size() + sizeof kColumnEnd);
  text_column.append(text).append(kColumnEnd);
  Statement body(db_, kInsertBody, kept_statement(kInsertBody));
  Statement words(db_, kInsertWords, kept_statement(kInsertWords));
  Statement title(db_, kInsertTitle, kept_statement(kInsertTitle));
  for (const Statement* s : {&body, &words, &title})
    if (s->prepared() != SQLITE_OK) return fail(s->prepared(), "cannot write the search index");
  body.bind(1, id);
  body.bind(2, static_cast<int64_t>(text.size()));
  body.bind_blob_kept(3, deflated);
  if (const int rc = body.step(); rc != SQLITE_DONE) return fail(rc, "cannot write the search index");
  words.bind(1, id);
  words.bind_kept(2, title_column);
  words.bind_kept(3, address_column);
  words.bind_kept(4, text_column);
  if (const int rc = words.step(); rc != SQLITE_DONE) return fail(rc, "cannot write the search index");
  title.bind(1, id);
  title.bind_kept(2, title_column);
  if (const int rc = title.step(); rc != SQLITE_DONE) return fail(rc, "cannot write the search index");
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

IndexStatus SearchIndex::drop_rows(int64_t id) {
  if (IndexStatus s = forget_text(id); !s.ok()) return s;
  for (const char* sql : {kDropBody, kDropPage}) {
    Statement drop(db_, sql, kept_statement(sql));
    if (drop.prepared() != SQLITE_OK) return fail(drop.prepared(), "cannot write the search index");
    drop.bind(1, id);
    if (const int rc = drop.step(); rc != SQLITE_DONE) return fail(rc, "cannot write the search index");
  }
  return {};
}

IndexStatus SearchIndex::remove(const std::string& saved_path) {
  if (!db_) return {IndexError::kCannotOpen, "the search index is not open"};
  const bool own_transaction = sqlite3_get_autocommit(db_) != 0;
  if (own_transaction)
    if (IndexStatus s = begin(); !s.ok()) return s;
  IndexStatus status;
  {
    Statement find(db_, kFindPage, kept_statement(kFindPage));
    if (find.prepared() != SQLITE_OK) status = fail(find.prepared(), "cannot write the search index");
    if (status.ok()) {
      find.bind(1, saved_path);
      const int rc = find.step();
      if (rc == SQLITE_ROW)
        status = drop_rows(find.integer(0));
      else if (rc != SQLITE_DONE)
        status = fail(rc, "cannot write the search index");
    }
  }
  if (own_transaction) {
    if (status.ok()) status = commit();
    if (!status.ok()) rollback();
  }
  return status;
}

IndexStatus SearchIndex::short_term_trigrams(const std::string& term, std::vector<std::string>& trigrams) {
  trigrams.clear();
  Statement vocabulary(db_, "SELECT term FROM temp.pages_vocab WHERE term >= ?1 AND term < ?2 LIMIT ?3");
  if (vocabulary.prepared() != SQLITE_OK) return fail(vocabulary.prepared(), "cannot search the index");
  const std::string folded = fold_case(term);
  vocabulary.bind(1, folded);
  vocabulary.bind(2, folded + kAfterEveryCharacter);
  vocabulary.bind(3, static_cast<int64_t>(kShortTermTrigramsMax + 1));
  int rc;
  while ((rc = vocabulary.step()) == SQLITE_ROW) trigrams.push_back(vocabulary.text(0));
  return rc == SQLITE_DONE ? IndexStatus{} : fail(rc, "cannot search the index");
}

IndexStatus SearchIndex::search(const std::string& query, std::size_t limit, SearchResult& result) {
  result = {};
  if (!db_) return {IndexError::kCannotOpen, "the search index is not open"};
  const SearchTerms terms = parse_query(query);
  if (terms.empty() || limit == 0) return {};
  // One snapshot for the whole answer: what the writer commits meanwhile is seen whole or not at all.
  const bool own_read = sqlite3_get_autocommit(db_) != 0;
  if (own_read)
    if (IndexStatus s = exec("BEGIN", "cannot search the index"); !s.ok()) return s;
  std::vector<std::string> gone;
  IndexStatus status = find_pages(terms, limit, result, gone);
  if (own_read) {
    if (status.ok()) status = exec("COMMIT", "cannot search the index");
    if (!status.ok()) rollback();
  }
  if (!status.ok()) {
    result = {};
    return status;
  }
  for (const std::string& path : gone) {
    // A failed removal only means the row is dropped again next time.
    if (remove(path).ok()) ++result.dropped;
  }
  return {};
}

IndexStatus SearchIndex::find_pages(const SearchTerms& terms, std::size_t limit, SearchResult& result,
                                    std::vector<std::string>& gone) {
  // The candidates: the pages holding every trigram of every term, and a
  // trigram each short term begins. The expression's text comes from the
  // terms, quoted (search_query.h); it is bound, never part of the statement.
  std::string expression = fts_expression(terms.indexed);
  for (const std::string& term : terms.scanned) {
    std::vector<std::string> trigrams;
    if (IndexStatus s = short_term_trigrams(term, trigrams); !s.ok()) return s;
    if (trigrams.empty()) return {};  // no page holds it
    if (trigrams.size() > kShortTermTrigramsMax) continue;
    if (!expression.empty()) expression += " AND ";
    expression += any_trigram_expression(trigrams);
  }
  const PageMatch match(terms);
  Statement stored(db_, kStoredPage);
  if (stored.prepared() != SQLITE_OK) return fail(stored.prepared(), "cannot search the index");
  const auto read = [&](int64_t id, StoredPage& page) { return read_stored(stored, inflater_, id, page, &match); };
  const auto read_failed = [&](int rc) {
    return rc == kUnreadableText ? damaged("a page's text cannot be read back") : fail(rc, "cannot search the index");
  };
  // A page found: shown, unless its file is gone (then it leaves the answer and the index).
  const auto show = [&](StoredPage& page) {
    if (file_gone(page.hit.saved_path)) {
      gone.push_back(page.hit.saved_path);
      return;
    }
    match.make_snippet(page.text, page.folded.text, page.hit);
    result.hits.push_back(std::move(page.hit));
  };
  std::vector<int64_t> candidates;
  if (!expression.empty()) {
    Statement select(db_, "SELECT rowid FROM pages_text WHERE pages_text MATCH ?1 LIMIT ?2");
    if (select.prepared() != SQLITE_OK) return fail(select.prepared(), "cannot search the index");
    select.bind(1, expression);
    select.bind(2, static_cast<int64_t>(kRankedCandidatesMax + 1));
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) candidates.push_back(select.integer(0));
    if (rc != SQLITE_DONE) return fail(rc, "cannot search the index");
  }
  if (!expression.empty() && candidates.size() <= kRankedCandidatesMax) {
    // Every candidate read and checked, then the pages found ranked by their matches.
    std::vector<Ranked> order;
    std::vector<std::vector<double>> counts;
    std::vector<double> lengths;
    for (const int64_t id : candidates) {
      StoredPage page;
      const int rc = read(id, page);
      if (rc == SQLITE_DONE) continue;  // a text row without its page row: nothing to show
      if (rc != SQLITE_ROW) return read_failed(rc);
      if (!match.holds_every_term(page.folded)) continue;
      order.push_back({id, 0, page.hit.saved_at});
      counts.push_back(match.weighted_counts(page.folded));
      lengths.push_back(PageMatch::length(page.folded));
    }
    double average = 0;
    for (const double length : lengths) average += length / static_cast<double>(lengths.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i].score = PageMatch::relevance(counts[i], lengths[i], average);
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size() && result.hits.size() < limit; ++i) {
      StoredPage page;
      const int rc = read(order[i].id, page);
      if (rc == SQLITE_DONE) continue;
      if (rc != SQLITE_ROW) return read_failed(rc);
      show(page);
    }
    return {};
  }
  // Too many to read them all: first the pages whose titles hold every term,
  // then the rest, each newest first (page ids follow the order pages were
  // saved in), reading texts only until enough pages are found. Both come in
  // the order of their ids, one at a time, from the full-text tables; when
  // only short common terms narrow nothing, from every page's record.
  for (const bool titles : {true, false}) {
    const char* table = titles ? "pages_title" : "pages_text";
    Statement select(db_, expression.empty() ? std::string("SELECT id, title FROM pages ORDER BY id DESC")
                                             : "SELECT rowid FROM " + std::string(table) + " WHERE " + table +
                                                   " MATCH ?1 ORDER BY rowid DESC");
    if (select.prepared() != SQLITE_OK) return fail(select.prepared(), "cannot search the index");
    if (!expression.empty()) select.bind(1, expression);
    int rc = SQLITE_DONE;
    while (result.hits.size() < limit && (rc = select.step()) == SQLITE_ROW) {
      // A page whose title holds every term is taken among the titles, and only there.
      if (expression.empty() && match.title_holds_every_term(match.fold(select.text(1))) != titles) continue;
      StoredPage page;
      const int found = read(select.integer(0), page);
      if (found == SQLITE_DONE) continue;
      if (found != SQLITE_ROW) return read_failed(found);
      if (match.title_holds_every_term(page.folded.title) != titles) continue;
      if (match.holds_every_term(page.folded)) show(page);
    }
    if (result.hits.size() < limit && rc != SQLITE_DONE) return fail(rc, "cannot search the index");
  }
  return {};
}

IndexStatus SearchIndex::reindex(const std::string& save_root, ReindexCounts* counts) {
  if (!db_) return {IndexError::kCannotOpen, "the search index is not open"};
  std::error_code ec;
  const std::string root = without_trailing_slashes(fs::absolute(save_root, ec).lexically_normal().string());
  std::vector<SavedPageFile> files = find_saved_pages(root);
  // Oldest first, so that page ids follow the times the pages were saved.
  std::stable_sort(files.begin(), files.end(),
                   [](const SavedPageFile& a, const SavedPageFile& b) { return a.saved_at < b.saved_at; });
  ReindexCounts done;
  if (IndexStatus s = begin(); !s.ok()) return s;
  IndexStatus status = drop_rows_below(root);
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

IndexStatus SearchIndex::drop_rows_below(const std::string& root) {
  // The rows of this save root only: pages kept under another root stay.
  // The paths below root sort (bytewise) from "root/" up to, not including,
  // "root0", '0' being the byte after '/'; a range on the path's index.
  const std::string prefix = root == "/" ? root : root + "/";
  const std::string after = prefix.substr(0, prefix.size() - 1) + "0";
  std::vector<int64_t> ids;
  {
    Statement below(db_, "SELECT id FROM pages WHERE path >= ?1 AND path < ?2");
    if (below.prepared() != SQLITE_OK) return fail(below.prepared(), "cannot rebuild the search index");
    below.bind(1, prefix);
    below.bind(2, after);
    int rc;
    while ((rc = below.step()) == SQLITE_ROW) ids.push_back(below.integer(0));
    if (rc != SQLITE_DONE) return fail(rc, "cannot rebuild the search index");
  }
  if (static_cast<int64_t>(ids.size()) == page_count()) {
    // Every row goes: the full-text index is emptied at once, no text read back.
    return exec(
        "INSERT INTO pages_text(pages_text) VALUES('delete-all');"
        " INSERT INTO pages_title(pages_title) VALUES('delete-all'); DELETE FROM pages_body; DELETE FROM pages;",
        "cannot rebuild the search index");
  }
  for (const int64_t id : ids)
    if (IndexStatus s = drop_rows(id); !s.ok()) return s;
  return {};
}

void SearchIndex::keep_log_at_close() {
  if (db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void SearchIndex::limit_cache(int kib) {
  if (db_) exec(("PRAGMA cache_size=-" + std::to_string(kib)).c_str(), "cannot set up the search index");
}

void SearchIndex::checkpoint() {
  if (db_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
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
  if (IndexStatus s =
          exec("INSERT INTO pages_title(pages_title) VALUES('integrity-check')", "cannot check the search index");
      !s.ok())
    return s;
  Statement counts(db_,
                   "SELECT (SELECT count(*) FROM pages), (SELECT count(*) FROM pages_body),"
                   " (SELECT count(*) FROM pages_text), (SELECT count(*) FROM pages_title)");
  if (counts.prepared() != SQLITE_OK || counts.step() != SQLITE_ROW)
    return fail(counts.prepared(), "cannot check the search index");
  if (counts.integer(0) != counts.integer(1) || counts.integer(0) != counts.integer(2) ||
      counts.integer(0) != counts.integer(3))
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

bool read_saved_page(const std::string& saved_path, PageRecord& page, std::string* known_text, bool* text_given) {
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
  PageContent content =
      known_text ? read_page_content(std::move(bytes), std::move(*known_text)) : read_page_content(std::move(bytes));
  if (text_given) *text_given = content.text_given;
  page.saved_path = saved_path;
  page.title = std::move(content.title);
  page.text = std::move(content.text);
  if (page.title.empty()) page.title = fs::path(saved_path).stem().string();
  if (page.site_folder.empty()) page.site_folder = site_folder_of(saved_path);
  if (page.saved_at == 0) page.saved_at = st.st_mtime;
  return true;
}

}  // namespace pagehaul
