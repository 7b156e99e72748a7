#include "index/trigram_tokenizer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace pagehaul {
namespace {

// A table shaped as the index's full-text tables, in a database of its own:
// with the built-in tokenizer, or with this one registered under its name.
class Table {
 public:
  explicit Table(bool distinct) {
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    if (distinct) {
      EXPECT_TRUE(register_distinct_trigram_tokenizer(db_));
    }
    exec(
        "CREATE VIRTUAL TABLE t USING fts5(x, tokenize='trigram', content='', detail=none);"
        "CREATE VIRTUAL TABLE v USING fts5vocab(t, 'row');");
  }
  ~Table() { sqlite3_close(db_); }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  void exec(const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
  }
  // Runs sql with text bound to ?1 (bytes as they are, zero bytes too).
  void run(const char* sql, const std::string& text) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
  }
  void insert(const std::string& text) { run("INSERT INTO t(rowid, x) VALUES(1, ?1)", text); }
  void remove(const std::string& text) { run("INSERT INTO t(t, rowid, x) VALUES('delete', 1, ?1)", text); }
  std::set<std::string> trigrams() {
    std::set<std::string> found;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, "SELECT term FROM v", -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW)
      found.emplace(reinterpret_cast<const char*>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
    sqlite3_finalize(stmt);
    return found;
  }
  int64_t matches(const std::string& expression) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, "SELECT count(*) FROM t WHERE t MATCH ?1", -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_bind_text(stmt, 1, expression.data(), static_cast<int>(expression.size()), SQLITE_STATIC);
    const int64_t count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return count;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Texts whose trigrams both tokenizers must agree on: ASCII in either case,
// other characters at the start, the end and one to three ASCII bytes apart,
// the index's own column end, and bytes that are not UTF-8 (stray
// continuations, sequences cut short, a zero byte).
std::vector<std::string> cases() {
  std::vector<std::string> texts = {
      "",
      "ab",
      "abc",
      "Firewall RULES firewall rules\tand\nlines\x01\x01",
      "配置防火墙规则 iptables -A INPUT\x01\x01",
      "中",
      "中a",
      "a中b",
      "中a文",
      "中ab文",
      "中abc文",
      "ab中",
      "Straße ÀÉÎ ΣΑΣ ＡＢＣ Ǆ",
      "emoji \xF0\x9F\x98\x80 and \xF0\x9F\x98\x80\xF0\x9F\x98\x80!",
      "\x80"
      "abc",
      "ab\xC3",
      "ab\xC3(cd",
      "x\xE4\xB8yz\xE4\xB8",
      "\xFF\xFE\xC0\x80 overlong",
      std::string("ab\0cd efg", 9),
      std::string("\0", 1),
  };
  // Random texts of these pieces, from a fixed seed.
  const std::vector<std::string> pieces = {
      "a", "B", "z", " ", "\x01", "中", "É", "é", "\xF0\x9F\x98\x80", "\x80", "\xC3", "\xE4\xB8", std::string(1, '\0'),
      "Q", "q", "Z", "@", "["};
  uint32_t state = 2024;
  const auto random_text = [&](int length, bool zero_bytes) {
    std::string text;
    for (int k = 0; k < length; ++k) {
      state = state * 1664525u + 1013904223u;
      const std::string& piece = pieces[(state >> 16) % pieces.size()];
      if (zero_bytes || piece[0] != '\0') text += piece;
    }
    return text;
  };
  for (int i = 0; i < 400; ++i) {
    state = state * 1664525u + 1013904223u;
    texts.push_back(random_text(static_cast<int>(state >> 26), true));  // 0 to 63 pieces
  }
  // Long texts (a page's) without a zero byte, read apart as the short ones.
  for (int i = 0; i < 4; ++i) texts.push_back(random_text(3000, false));
  // More distinct trigrams than the tokenizer remembers at once (it starts afresh).
  std::string many;
  for (uint32_t c = 0x4E00; c < 0x4E00 + 12000; ++c) {
    const uint32_t shuffled = 0x4E00 + (c * 7919u) % 12000u;
    many += static_cast<char>(0xE0 | (shuffled >> 12));
    many += static_cast<char>(0x80 | ((shuffled >> 6) & 0x3F));
    many += static_cast<char>(0x80 | (shuffled & 0x3F));
    if (c % 3 == 0) many += static_cast<char>('A' + c % 26);
  }
  texts.push_back(many + many);
  return texts;
}

TEST(TrigramTokenizer, WritesTheTrigramsTheBuiltInTokenizerWrites) {
  for (const std::string& text : cases()) {
    SCOPED_TRACE(testing::PrintToString(text.substr(0, 80)));
    Table builtin(false);
    Table distinct(true);
    builtin.insert(text);
    distinct.insert(text);
    EXPECT_EQ(distinct.trigrams(), builtin.trigrams());
  }
}

TEST(TrigramTokenizer, DeletesRowsWrittenByEitherTokenizer) {
  const std::string text = "配置防火墙规则 Firewall rules firewall RULES 防火墙\x01\x01";
  // Rows written with the built-in tokenizer (an index of an earlier version)
  // or with this one, deleted with this one: two connections to one file.
  const std::string path = testing::TempDir() + "trigram_tokenizer_test.db";
  for (const bool written_distinct : {false, true}) {
    SCOPED_TRACE(written_distinct);
    std::remove(path.c_str());
    sqlite3* first = nullptr;
    sqlite3* second = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &first), SQLITE_OK);
    ASSERT_EQ(sqlite3_open(path.c_str(), &second), SQLITE_OK);
    if (written_distinct) register_distinct_trigram_tokenizer(first);
    register_distinct_trigram_tokenizer(second);
    const auto exec = [](sqlite3* db, const std::string& sql, const std::string& bound) {
      sqlite3_stmt* stmt = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      if (!bound.empty()) sqlite3_bind_text(stmt, 1, bound.data(), static_cast<int>(bound.size()), SQLITE_STATIC);
      int rc;
      std::string rows;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        rows += std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + ";";
      EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
      sqlite3_finalize(stmt);
      return rows;
    };
    exec(first, "CREATE VIRTUAL TABLE t USING fts5(x, tokenize='trigram', content='', detail=none)", "");
    exec(first, "INSERT INTO t(rowid, x) VALUES(1, ?1)", text);
    exec(first, "INSERT INTO t(rowid, x) VALUES(2, 'kept apart')", "");
    exec(second, "INSERT INTO t(t, rowid, x) VALUES('delete', 1, ?1)", text);
    exec(second, "INSERT INTO t(t) VALUES('integrity-check')", "");
    // Nothing of row 1 is left: no trigram of its text finds a row, and row 2 is found as before.
    EXPECT_EQ(exec(second, "SELECT rowid FROM t WHERE t MATCH '\"防火墙\" OR \"fir\" OR \"配置防\"'", ""), "");
    EXPECT_EQ(exec(first, "SELECT rowid FROM t WHERE t MATCH '\"防火墙\" OR \"fir\" OR \"配置防\"'", ""), "");
    EXPECT_EQ(exec(first, "SELECT rowid FROM t WHERE t MATCH '\"APA\"'", ""), "2;");
    sqlite3_close(second);
    sqlite3_close(first);
  }
  std::remove(path.c_str());
}

TEST(TrigramTokenizer, QueriesFindWhatEitherTokenizerWrote) {
  Table distinct(true);
  distinct.insert("Firewall rules: 配置防火墙规则 firewall");
  EXPECT_EQ(distinct.matches("\"FIR\" AND \"防火墙\" AND \"ll \""), 1);
  EXPECT_EQ(distinct.matches("\"火墙规\" AND \"xyz\""), 0);
}

}  // namespace
}  // namespace pagehaul
