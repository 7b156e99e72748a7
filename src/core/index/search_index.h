#pragma once
// The search index of saved pages: one SQLite database in the data folder
// (search.db) with a row per saved page (title, address, saved path, site
// folder, save time), its text deflated (compressed_text.h), and an FTS5 table
// over its title, address and text.
//
// The FTS5 table uses the trigram tokenizer: Chinese has no spaces between its
// words, so a page must be found by any substring the user types (防火墙 inside
// 配置防火墙规则), which trigrams give for every script alike; English words,
// phrases and mixed queries are substrings too. The table keeps neither the
// text nor where a trigram stands, only which pages hold it (a seventh of the
// size of positions and text): it names candidates, and each candidate's text
// is checked for the terms themselves (page_match.h), so that a phrase or a
// long word is matched exactly. Terms of one or two characters, which no
// trigram equals, are looked up among the trigrams they begin.
//
// The database runs in WAL mode: a kill at any moment leaves the last committed
// state, and readers never wait for the writer. One SearchIndex is one
// connection and is used by one thread at a time; the program writes through
// one Indexer (indexer.h), while any number of readers search.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "index/compressed_text.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pagehaul {

struct SearchTerms;

inline constexpr char kSearchDatabaseName[] = "search.db";
// The name a damaged database is kept under, beside the new one.
inline constexpr char kDamagedSuffix[] = ".damaged";
// How long a statement waits for another connection's write before it gives up.
inline constexpr int kBusyTimeoutMs = 5000;

// search.db in the data folder.
std::string search_database_path(const std::string& data_folder);

enum class IndexError {
  kNone,
  kCannotOpen,  // the file cannot be opened or created (no folder, no rights)
  kDamaged,     // not a database, or a damaged one: set it aside and rebuild
  kBusy,        // another program held its write lock too long
  kFailed,      // anything else (a full disk, a database of a newer version)
};

struct IndexStatus {
  IndexError error = IndexError::kNone;
  std::string message;  // for the user, in English; "" when ok
  bool ok() const { return error == IndexError::kNone; }
};

// One page as it is kept: the text already extracted (page_reader.h).
struct PageRecord {
  std::string saved_path;
  std::string address;
  std::string site_folder;
  std::string title;
  std::string text;
  int64_t saved_at = 0;  // seconds since the epoch
};

struct SearchHit {
  std::string saved_path;
  std::string address;
  std::string site_folder;
  std::string title;
  int64_t saved_at = 0;
  // A stretch of the text around the first match, on one line, and where the
  // matches lie in it (byte offset, byte length), in order, never overlapping.
  std::string snippet;
  std::vector<std::pair<std::size_t, std::size_t>> marks;
};

struct SearchResult {
  std::vector<SearchHit> hits;
  std::size_t dropped = 0;  // rows whose saved file was gone: removed from the index
};

struct ReindexCounts {
  std::size_t pages = 0;    // rows written
  std::size_t skipped = 0;  // files that could not be read (or were too large)
};

class SearchIndex {
 public:
  SearchIndex() = default;
  ~SearchIndex();
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;

  // Opens the database at path, creating it (and its tables) when missing.
  // created tells whether it was made now. A file that is not this program's
  // database, or is damaged, answers kDamaged and is left as it is.
  IndexStatus open(const std::string& path, bool* created = nullptr);
  void close();
  bool is_open() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

  // Writes one page, replacing the row of the same saved path.
  IndexStatus put(const PageRecord& page);
  IndexStatus remove(const std::string& saved_path);
  // Several puts in one transaction: fewer commits while a site is crawled.
  IndexStatus begin();
  IndexStatus commit();
  void rollback();

  // The pages holding every term of the query (search_query.h), best first, at
  // most limit of them. A page whose saved file is gone is dropped from the
  // answer and from the index (a file the user removed). An empty query finds
  // nothing.
  IndexStatus search(const std::string& query, std::size_t limit, SearchResult& result);

  // Replaces every row by the pages saved below save_root, in one transaction:
  // a kill halfway leaves the rows as they were.
  IndexStatus reindex(const std::string& save_root, ReindexCounts* counts = nullptr);

  // Copies what the write-ahead log holds into the database file, as far as
  // no reader still needs it (never waiting for one): the last connection's
  // close then has nothing left to copy and sync. A failure changes nothing.
  void checkpoint();
  // The close leaves the write-ahead log as it is rather than copy it into the
  // database file and sync both: the next connection reads it as it would have
  // read the file, and the next idle checkpoint copies it. For a writer whose
  // close a user waits for (the program's end). Nothing is less safe for it:
  // commits are not synced either (a kill loses none, a power cut may).
  void keep_log_at_close();
  // Keeps at most kib KiB of the database's pages in memory (a connection
  // opens with 16 MiB, for queries that walk every page). A writer needs far
  // less: what it writes it does not read again, and it lives beside a crawl.
  void limit_cache(int kib);

  int64_t page_count();
  // SQLite's own check of the file and of the full-text index.
  IndexStatus check();

 private:
  IndexStatus fail(int rc, const char* what);
  IndexStatus damaged(const std::string& why);
  IndexStatus exec(const char* sql, const char* what);
  IndexStatus read_version(int& version);
  // Makes the tables when the file has none or an older version's (made tells).
  IndexStatus create_schema(bool& made);
  IndexStatus write_rows(const PageRecord& page);
  // Takes page id's words out of the full-text index; its rows stay.
  IndexStatus forget_text(int64_t id);
  IndexStatus drop_rows(int64_t id);
  IndexStatus drop_rows_below(const std::string& root);
  // The trigrams the index holds that begin with a short term, at most one
  // more than are worth looking up.
  IndexStatus short_term_trigrams(const std::string& term, std::vector<std::string>& trigrams);
  IndexStatus find_pages(const SearchTerms& terms, std::size_t limit, SearchResult& result,
                         std::vector<std::string>& gone);
  // The connection's prepared statement of sql (a constant), prepared at its
  // first use and kept until close: the writing runs the same few for every
  // page. Null when it cannot be prepared or is in use already (the caller
  // then prepares one of its own).
  sqlite3_stmt* kept_statement(const char* sql);

  sqlite3* db_ = nullptr;
  std::string path_;
  std::vector<std::pair<const char*, sqlite3_stmt*>> kept_;
  TextDeflater deflater_;
  TextInflater inflater_;
};

// Moves a damaged database (and its WAL and shared-memory files) aside under
// path + kDamagedSuffix, replacing an older damaged copy, so that a new one can
// be made at path. False when it cannot be moved.
bool set_damaged_database_aside(const std::string& path);

// Opens the database at path for use: a damaged one is set aside and a new one
// made; a new one (missing before, or made after setting a damaged one aside)
// is filled from save_root when that is given. rebuilt tells whether that
// happened. The usual door of the front ends and the Indexer.
IndexStatus open_or_rebuild(SearchIndex& index, const std::string& path, const std::string& save_root,
                            bool* rebuilt = nullptr, ReindexCounts* counts = nullptr);

// A database found damaged while in use (an answer of kDamaged): closed, set
// aside, made anew and filled from save_root.
IndexStatus rebuild_damaged(SearchIndex& index, const std::string& save_root, ReindexCounts* counts = nullptr);

// The record of a saved page found on disk or named by a page-saved event:
// read, converted and extracted. False when the file cannot be read. With
// known_text (the text its saver extracted from the same bytes), the text is
// taken where read_page_content allows it; *text_given then says whether it was.
bool read_saved_page(const std::string& saved_path, PageRecord& page, std::string* known_text = nullptr,
                     bool* text_given = nullptr);

}  // namespace pagehaul
