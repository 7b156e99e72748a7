#pragma once
// The full-text tables' trigram tokenizer, handing FTS5 each distinct trigram
// of a document once, on the thread that writes the rows.
//
// The tables keep only which pages hold a trigram (detail=none), so a trigram
// met a second time in the same text adds nothing to the index; yet FTS5 takes
// every one of them through its insertion path, which cost about three times
// the tokenizing itself (an English page repeats most of its trigrams many
// times). This tokenizer is registered under the built-in one's name
// ("trigram") on each connection, so that the tables keep their definition
// and any SQLite reads them. For a document's text (an insert, or a
// contentless table's delete) it passes on each trigram the first time it
// comes; it makes the trigrams of three ASCII bytes itself and leaves every
// other stretch to the built-in tokenizer. A query's text goes to the
// built-in tokenizer untouched.
//
// The index written is the one the built-in tokenizer writes, and a row is
// deleted by the same set of trigrams whichever of the two wrote it. Only the
// tables' token counts (per row and in all), which no query here reads, count
// distinct trigrams: an earlier version of the program that deletes a row
// written here subtracts more than was added, and when a table holds few rows
// FTS5 may then find its total below zero and call the table damaged (that
// version rebuilds its index from the saved pages).
struct sqlite3;

namespace pagehaul {

// Registers the tokenizer on db; before any full-text table is first used on
// it. False when FTS5 or its trigram tokenizer is missing, or the registration
// failed: the built-in tokenizer is then used as it is, which writes the same
// index.
bool register_distinct_trigram_tokenizer(sqlite3* db);

}  // namespace pagehaul
