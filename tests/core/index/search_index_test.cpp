#include "index/search_index.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/save_tree.h"
#include "index/saved_pages.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

// The fixture's save tree (tests/data/index) copied into a temporary save root,
// indexed into a database of a temporary data folder.
class SearchIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() / "保存的网页";  // a save root named in Chinese, as many are
    fs::copy(fs::path(PAGEHAUL_TEST_DATA_DIR) / "index", root_, fs::copy_options::recursive);
    fs::create_directories(dir_.path() / "data");
    db_path_ = search_database_path((dir_.path() / "data").string());
    bool rebuilt = false;
    ASSERT_TRUE(open_or_rebuild(index_, db_path_, root_.string(), &rebuilt).ok());
    ASSERT_TRUE(rebuilt);  // a missing database is filled from the save root
  }

  // The file names of the pages a query finds.
  Names found(const std::string& query) {
    SearchResult result;
    const IndexStatus status = index_.search(query, 50, result);
    EXPECT_TRUE(status.ok()) << query << ": " << status.message;
    Names names;
    for (const SearchHit& hit : result.hits) names.insert(fs::path(hit.saved_path).filename().string());
    return names;
  }

  fs::path site_page(const std::string& name) const { return root_ / kBySiteFolder / "linux.example" / name; }

  // A page written straight to the index, its (empty) file made so that it stays found.
  void put_page(const std::string& name, const std::string& title, const std::string& text, int64_t saved_at = 1) {
    const fs::path file = root_ / kBySiteFolder / "put.example" / name;
    fs::create_directories(file.parent_path());
    test::write_file(file, "");
    PageRecord page;
    page.saved_path = file.string();
    page.address = "https://put.example/" + name;
    page.site_folder = "put.example";
    page.title = title;
    page.text = text;
    page.saved_at = saved_at;
    ASSERT_TRUE(index_.put(page).ok());
  }

  // The file names of the pages a query finds, best first.
  std::vector<std::string> ranked(const std::string& query, std::size_t limit) {
    SearchResult result;
    EXPECT_TRUE(index_.search(query, limit, result).ok()) << query;
    std::vector<std::string> names;
    for (const SearchHit& hit : result.hits) names.push_back(fs::path(hit.saved_path).filename().string());
    return names;
  }

  test::TempDir dir_;
  fs::path root_;
  std::string db_path_;
  SearchIndex index_;
};

TEST_F(SearchIndexTest, QueriesFindThePagesHoldingEveryTerm) {
  struct Case {
    const char* query;
    Names pages;
  };
  const Case cases[] = {
      {"防火墙", {"firewall.htm"}},
      {"软件包", {"packages.htm"}},  // saved in GB2312
      {"内核", {"packages.htm"}},    // two characters: no trigram holds them
      {"日志", {"kind.htm"}},        // the kind layout's page
      {"iptables", {"firewall.htm"}},
      {"PIPELINES", {"english.html"}},
      {"\"package manager\"", {"packages.htm"}},
      {"package manager", {"packages.htm"}},
      {"\"manager package\"", {}},
      {"Linux防火墙", {"firewall.htm"}},
      {"Debian nftables 防火墙", {"firewall.htm"}},
      {"防火墙 apt", {}},
      {"防火墙 规则", {"firewall.htm"}},
      {"配置 & 端口", {"firewall.htm"}},                    // the title
      {"linux.example", {"firewall.htm", "packages.htm"}},  // the addresses the save record gives
      {"脚本里", {}},                                       // script text is no page text
      // What would be query syntax is text to find.
      {"pipe*", {}},
      {"\"stars * are\"", {"english.html"}},
      {"shell OR 防火墙", {}},
      {"NOT shell", {}},
      {"-shell", {}},
      {"\"", {"english.html"}},
      {"NEAR(shell pipelines)", {}},
      {"shell)", {}},
      {"'; DROP TABLE pages; --", {}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.query), c.pages) << c.query;
  EXPECT_EQ(index_.page_count(), 4);
}

TEST_F(SearchIndexTest, TheIndexOnlyNamesCandidatesTheTextDecides) {
  // Pages that hold every trigram of a term without the term, letters in any
  // case, and words of one or two characters wherever they stand.
  put_page("scattered.htm", "无关", "the manager of a package; 防火墙 火墙规 are apart");
  put_page("case.htm", "Ein Titel", "ÄPFEL und Ωμέγα ΚΑΙ ЯДРО");
  put_page("short.htm", "鲨鱼", "海里有鲸");
  put_page("symbols.htm", "x", "a+b");
  struct Case {
    const char* query;
    Names pages;
  };
  const Case cases[] = {
      {"\"package manager\"", {"packages.htm"}},
      {"防火墙规", {"firewall.htm"}},
      {"äpfel", {"case.htm"}},
      {"Äpfel ωΜΈΓΑ ядро", {"case.htm"}},
      {"鲸", {"short.htm"}},            // one character, the last of the text
      {"有鲸", {"short.htm"}},          // two, at the end
      {"鲨鱼", {"short.htm"}},          // two, the whole title
      {"海里 有鲸 鲨", {"short.htm"}},  // short terms only, all of them
      {"鲸 防火墙", {}},
      {"a+", {"symbols.htm"}},
      {"b", {"symbols.htm", "firewall.htm"}},  // Debian
      {"鲸鱼", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.query), c.pages) << c.query;
}

TEST_F(SearchIndexTest, PagesRankByWhereAndHowOftenTheyHoldTheTerms) {
  put_page("once.htm", "其一", "鹦鹉螺 在这一页只出现一次，其余都是别的文字。", 30);
  put_page("often.htm", "其二", "鹦鹉螺 鹦鹉螺 鹦鹉螺", 10);
  put_page("title.htm", "鹦鹉螺图鉴", "正文里没有那个词", 20);
  EXPECT_EQ(ranked("鹦鹉螺", 10), (std::vector<std::string>{"title.htm", "often.htm", "once.htm"}));
  EXPECT_EQ(ranked("鹦鹉螺", 2), (std::vector<std::string>{"title.htm", "often.htm"}));
}

TEST_F(SearchIndexTest, AWordOnThousandsOfPagesStillFindsTheTitleFirstThenTheNewest) {
  // More candidates than are read whole: half of them hold the term's
  // trigrams apart only, and must still be left out.
  ASSERT_TRUE(index_.begin().ok());
  for (int i = 1000; i < 2200; ++i) {
    // Names of one length: pages that hold the terms alike rank by their time.
    const std::string title = i == 1007 ? "鹦鹉螺号手册" : "第" + std::to_string(i) + "页";
    put_page(std::to_string(i) + ".htm", title, i % 2 == 0 ? "鹦鹉螺号" : "鹦鹉螺 鹉螺号", i);
  }
  ASSERT_TRUE(index_.commit().ok());
  EXPECT_EQ(ranked("鹦鹉螺号", 4), (std::vector<std::string>{"1007.htm", "2198.htm", "2196.htm", "2194.htm"}));
  EXPECT_EQ(ranked("\"鹦鹉螺 鹉螺号\"", 2), (std::vector<std::string>{"2199.htm", "2197.htm"}));
  EXPECT_EQ(ranked("鹦鹉螺号 没有", 4), std::vector<std::string>{});
}

TEST_F(SearchIndexTest, AHitCarriesItsRecordAndMarkedSnippet) {
  SearchResult result;
  ASSERT_TRUE(index_.search("防火墙 iptables", 10, result).ok());
  ASSERT_EQ(result.hits.size(), 1u);
  const SearchHit& hit = result.hits[0];
  EXPECT_EQ(hit.title, "配置防火墙 & 端口");
  EXPECT_EQ(hit.address, "https://linux.example/firewall.htm");
  EXPECT_EQ(hit.site_folder, "linux.example");
  EXPECT_EQ(hit.saved_path, site_page("firewall.htm").string());
  EXPECT_GT(hit.saved_at, 0);
  EXPECT_EQ(hit.snippet.find('\n'), std::string::npos);
  ASSERT_GE(hit.marks.size(), 2u);
  Names marked;
  for (const auto& [at, length] : hit.marks) marked.insert(hit.snippet.substr(at, length));
  EXPECT_EQ(marked, (Names{"防火墙", "iptables"}));
}

TEST_F(SearchIndexTest, ASavedAgainPageIsFoundByItsNewTextOnly) {
  PageRecord page;
  ASSERT_TRUE(read_saved_page(site_page("firewall.htm").string(), page));
  page.text = "防火墙已改名为网络过滤器";
  ASSERT_TRUE(index_.put(page).ok());
  EXPECT_EQ(found("iptables"), Names{});
  EXPECT_EQ(found("网络过滤器"), Names{"firewall.htm"});
  EXPECT_EQ(index_.page_count(), 4);
}

TEST_F(SearchIndexTest, ARemovedFileDropsOutWhenFound) {
  fs::remove(site_page("firewall.htm"));
  SearchResult result;
  ASSERT_TRUE(index_.search("防火墙", 10, result).ok());
  EXPECT_TRUE(result.hits.empty());
  EXPECT_EQ(result.dropped, 1u);
  EXPECT_EQ(index_.page_count(), 3);
  EXPECT_EQ(found("软件包"), Names{"packages.htm"});
}

TEST_F(SearchIndexTest, ADamagedDatabaseIsSetAsideAndRebuilt) {
  struct Damage {
    const char* name;
    void (*apply)(const std::string& path);
  };
  const Damage damages[] = {
      {"not a database", [](const std::string& path) { test::write_file(path, std::string(8192, 'x')); }},
      {"cut in half", [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }},
      {"pages zeroed",
       [](const std::string& path) {
         std::string bytes = test::read_file(path);
         std::fill(bytes.begin() + 4096, bytes.end(), '\0');
         test::write_file(path, bytes);
       }},
      {"missing", [](const std::string& path) { fs::remove(path); }},
      {"a text that does not inflate",
       [](const std::string& path) {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
         EXPECT_EQ(sqlite3_exec(db, "UPDATE pages_body SET deflated = x'0102'", nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(db);
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    index_.close();  // the last connection folds the WAL into the file
    ASSERT_FALSE(fs::exists(db_path_ + "-wal"));
    damage.apply(db_path_);
    // What a front end does: open (rebuilding a missing or unreadable file),
    // search, and rebuild when the search meets the damage.
    IndexStatus status = open_or_rebuild(index_, db_path_, root_.string());
    ASSERT_TRUE(status.ok()) << status.message;
    SearchResult result;
    status = index_.search("防火墙", 10, result);
    if (status.error == IndexError::kDamaged) {
      ASSERT_TRUE(rebuild_damaged(index_, root_.string()).ok());
      status = index_.search("防火墙", 10, result);
    }
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(result.hits.size(), 1u);
    EXPECT_TRUE(index_.check().ok());
    EXPECT_EQ(index_.page_count(), 4);
    if (std::string(damage.name) != "missing") {
      EXPECT_TRUE(fs::exists(db_path_ + kDamagedSuffix));
    }
  }
}

TEST_F(SearchIndexTest, AnOlderVersionsDatabaseIsMadeAnewAndRefilled) {
  // The first version's tables: the text in the full-text table itself.
  index_.close();
  fs::remove(db_path_);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &db), SQLITE_OK);
  const std::string old_rows =
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE pages(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, address TEXT NOT NULL,"
      " site TEXT NOT NULL, title TEXT NOT NULL, saved_at INTEGER NOT NULL);"
      "CREATE INDEX pages_by_time ON pages(saved_at);"
      "CREATE VIRTUAL TABLE pages_text USING fts5(title, address, body, tokenize='trigram');"
      "INSERT INTO pages VALUES(1, '" +
      site_page("firewall.htm").string() +
      "', 'https://old.example/', 'old.example', '旧标题', 1);"
      "INSERT INTO pages_text(rowid, title, address, body) VALUES(1, '旧标题', 'https://old.example/', '旧格式的文字');"
      "PRAGMA user_version=1;";
  ASSERT_EQ(sqlite3_exec(db, old_rows.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // The window opens the index itself and rebuilds when told it was made.
  bool created = false;
  ASSERT_TRUE(index_.open(db_path_, &created).ok());
  EXPECT_TRUE(created);
  EXPECT_EQ(index_.page_count(), 0);
  // The command line and the indexing thread open it through open_or_rebuild.
  index_.close();
  fs::remove(db_path_);
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, old_rows.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  bool rebuilt = false;
  ASSERT_TRUE(open_or_rebuild(index_, db_path_, root_.string(), &rebuilt).ok());
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(index_.page_count(), 4);
  EXPECT_EQ(found("旧格式"), Names{});
  EXPECT_EQ(found("旧标题"), Names{});
  EXPECT_EQ(found("防火墙"), Names{"firewall.htm"});
  EXPECT_TRUE(index_.check().ok());
  // Opened again, it is this version's: nothing to rebuild.
  index_.close();
  ASSERT_TRUE(open_or_rebuild(index_, db_path_, root_.string(), &rebuilt).ok());
  EXPECT_FALSE(rebuilt);
}

TEST_F(SearchIndexTest, AnIndexTheEarlierWriterMadeIsKeptReadAndUpdated) {
  // This version's tables as the writer before it filled them: texts deflated
  // by zlib at its level 3, trigrams by FTS5's own tokenizer, every repeat of
  // a trigram counted.
  index_.close();
  fs::remove(db_path_);
  const std::string path = site_page("firewall.htm").string();
  const std::string text = "旧格式的文字 Firewall rules, firewall rules, firewall rules.";
  std::string deflated(compressBound(text.size()), '\0');
  uLongf deflated_size = deflated.size();
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(deflated.data()), &deflated_size,
                      reinterpret_cast<const Bytef*>(text.data()), text.size(), 3),
            Z_OK);
  deflated.resize(deflated_size);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db,
                   "PRAGMA journal_mode=WAL;"
                   "CREATE TABLE pages(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, address TEXT NOT NULL,"
                   " site TEXT NOT NULL, title TEXT NOT NULL, saved_at INTEGER NOT NULL);"
                   "CREATE TABLE pages_body(id INTEGER PRIMARY KEY, size INTEGER NOT NULL, deflated BLOB NOT NULL);"
                   "CREATE VIRTUAL TABLE pages_text USING fts5(title, address, body, tokenize='trigram',"
                   " content='', detail=none);"
                   "CREATE VIRTUAL TABLE pages_title USING fts5(title, tokenize='trigram', content='', detail=none);"
                   "PRAGMA user_version=2;",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "INSERT INTO pages VALUES(1, ?1, 'https://old.example/', 'old.example', '旧标题', 1)", -1,
                         &stmt, nullptr),
      SQLITE_OK);
  sqlite3_bind_text(stmt, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO pages_body VALUES(1, ?1, ?2)", -1, &stmt, nullptr), SQLITE_OK);
  sqlite3_bind_int64(stmt, 1, static_cast<sqlite3_int64>(text.size()));
  sqlite3_bind_blob(stmt, 2, deflated.data(), static_cast<int>(deflated.size()), SQLITE_STATIC);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
  const std::string words = text + "\x01\x01";
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "INSERT INTO pages_text(rowid, title, address, body)"
                               " VALUES(1, '旧标题\x01\x01', 'https://old.example/\x01\x01', ?1)",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(stmt, 1, words.data(), static_cast<int>(words.size()), SQLITE_STATIC);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
  ASSERT_EQ(
      sqlite3_exec(db, "INSERT INTO pages_title(rowid, title) VALUES(1, '旧标题\x01\x01')", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  // Opened as it is, not rebuilt, and its words found in its texts.
  bool rebuilt = true;
  ASSERT_TRUE(open_or_rebuild(index_, db_path_, root_.string(), &rebuilt).ok());
  EXPECT_FALSE(rebuilt);
  EXPECT_EQ(found("旧格式 \"firewall rules\""), Names{"firewall.htm"});
  EXPECT_EQ(found("旧标题"), Names{"firewall.htm"});
  EXPECT_TRUE(index_.check().ok());
  // The page saved again: its old row (deleted by its own text read back) leaves no trigram behind.
  PageRecord page;
  ASSERT_TRUE(read_saved_page(path, page));
  ASSERT_TRUE(index_.put(page).ok());
  EXPECT_EQ(found("旧格式"), Names{});
  EXPECT_EQ(found("旧标题"), Names{});
  EXPECT_EQ(found("防火墙"), Names{"firewall.htm"});
  EXPECT_EQ(index_.page_count(), 1);
  EXPECT_TRUE(index_.check().ok());
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT (SELECT count(*) FROM pages_text WHERE pages_text MATCH"
                               " '\"旧格式\" OR \"ewa\" OR \"old\"'),"
                               " (SELECT count(*) FROM pages_title WHERE pages_title MATCH '\"旧标题\"')",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(stmt, 0), 0);
  EXPECT_EQ(sqlite3_column_int64(stmt, 1), 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

TEST_F(SearchIndexTest, ReindexReplacesTheRowsOfItsSaveRootOnly) {
  // A page kept under another save root stays; a page gone from this one goes.
  test::TempDir other;
  const fs::path elsewhere = other.path() / kBySiteFolder / "other.example" / "a.htm";
  fs::create_directories(elsewhere.parent_path());
  test::write_file(elsewhere, "<title>别处</title>别处的防火墙");
  PageRecord page;
  ASSERT_TRUE(read_saved_page(elsewhere.string(), page));
  ASSERT_TRUE(index_.put(page).ok());
  fs::remove(site_page("english.html"));
  ReindexCounts counts;
  ASSERT_TRUE(index_.reindex(root_.string() + "/", &counts).ok());
  EXPECT_EQ(counts.pages, 3u);
  EXPECT_EQ(index_.page_count(), 4);
  EXPECT_EQ(found("防火墙"), (Names{"firewall.htm", "a.htm"}));
}

TEST_F(SearchIndexTest, ReindexFollowsNoLink) {
  test::TempDir outside;
  test::write_file(outside.path() / "secret.htm", "<p>机密文件内容");
  fs::create_directories(outside.path() / "folder");
  test::write_file(outside.path() / "folder" / "b.htm", "<p>机密文件内容");
  fs::create_symlink(outside.path() / "secret.htm", site_page("link.htm"));
  fs::create_directory_symlink(outside.path() / "folder", root_ / kBySiteFolder / "linked.example");
  ASSERT_TRUE(index_.reindex(root_.string()).ok());
  EXPECT_EQ(found("机密文件"), Names{});
  EXPECT_EQ(index_.page_count(), 4);
}

TEST(SavedPages, AddressesComeFromTheSiteRecord) {
  const std::string record =
      "网页url：https://a.example/\r\n时间：x\r\n保存到：/r/穗禾网站保存/a/index.htm\r\n"
      "保存到：/r/穗禾网站保存/a/picture/1_x.png\r\n"
      "网页url：https://a.example/b.php\r\n时间：y\r\n下载失败：z\r\n保存到：/r/穗禾网站保存/a/b.htm\r\n"
      "保存到：/elsewhere/no-mode-folder.htm\r\n";
  const auto addresses = addresses_in_record(record);
  EXPECT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses.at("穗禾网站保存/a/index.htm"), "https://a.example/");
  EXPECT_EQ(addresses.at("穗禾网站保存/a/b.htm"), "https://a.example/b.php");
  EXPECT_EQ(site_folder_of("/r/穗禾网站保存/a/b.htm"), "a");
  EXPECT_EQ(site_folder_of("/r/穗禾网站分类/b.htm"), "");
  EXPECT_EQ(site_folder_of("/r/穗禾网站保存/b.htm"), "");
}

TEST(SearchIndexOpen, AFolderThatCannotHoldItIsReportedNotCreated) {
  SearchIndex index;
  const IndexStatus status = index.open("/nonexistent-folder-of-pagehaul/search.db");
  EXPECT_EQ(status.error, IndexError::kCannotOpen);
  EXPECT_FALSE(status.message.empty());
  SearchResult result;
  EXPECT_FALSE(index.search("防火墙", 10, result).ok());
}

}  // namespace
}  // namespace pagehaul
