#include "index/trigram_tokenizer.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace pagehaul {

namespace {

// Up to 8 bytes of p as a little-endian number, without a byte-by-byte copy
// (a copy of a variable length into a key read back as words stalls the
// processor on every token): loads that overlap where n is not a power of two.
uint64_t load_up_to_8(const unsigned char* p, std::size_t n) {
  if (n >= 4) {
    uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    return first | (static_cast<uint64_t>(last) << (8 * (n - 4)));
  }
  if (n == 0) return 0;
  return p[0] | (static_cast<uint64_t>(p[n / 2]) << (8 * (n / 2))) | (static_cast<uint64_t>(p[n - 1]) << (8 * (n - 1)));
}

// The trigrams of one document seen so far: an open-addressing table of
// trigrams (at most three characters, twelve bytes of UTF-8) packed into two
// words with their length. It grows with the document's distinct trigrams up
// to kSlotsMax slots (128 KiB); a document with more starts it afresh, which
// only lets a trigram through once more (a Chinese text, whose trigrams are
// mostly distinct, gains little from it anyway). Cleared between documents by
// the slots used, not the whole table.
class TrigramSet {
 public:
  // True the first time token comes since the last clear (and for a token too
  // long to keep, which is then always passed on). May throw std::bad_alloc.
  bool first(const char* token, int bytes) {
    if (bytes <= 0 || bytes > kTokenBytesMax) return true;
    const auto* p = reinterpret_cast<const unsigned char*>(token);
    const auto n = static_cast<std::size_t>(bytes);
    return first(Slot{load_up_to_8(p, n < 8 ? n : 8), (n > 8 ? load_up_to_8(p + 8, n - 8) : 0) | (uint64_t{n} << 56)});
  }
  // The same for a trigram of three ASCII bytes, seven bits each, the first lowest.
  bool first_ascii(uint32_t code) {
    const uint64_t bytes = (code & 0x7F) | ((code & (0x7F << 7)) << 1) | ((code & (0x7F << 14)) << 2);
    return first(Slot{bytes, uint64_t{3} << 56});
  }

  void clear() {
    for (const uint32_t at : used_) slots_[at] = Slot{};
    used_.clear();
  }

 private:
  static constexpr int kTokenBytesMax = 15;
  static constexpr std::size_t kSlotsFirst = 1024;
  static constexpr std::size_t kSlotsMax = 8192;
  struct Slot {
    uint64_t low = 0;   // bytes 0-7 of the token
    uint64_t high = 0;  // bytes 8-14, and the length in the top byte (0: an empty slot)
  };

  bool first(const Slot& key) {
    if (used_.size() >= slots_.size() / 2) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash(key) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.high == 0) {
        slot = key;
        used_.push_back(static_cast<uint32_t>(at));
        return true;
      }
      if (slot.low == key.low && slot.high == key.high) return false;
    }
  }

  static std::size_t hash(const Slot& slot) {
    const uint64_t mixed = (slot.low ^ (slot.high * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> 32);
  }

  void grow() {
    if (slots_.size() >= kSlotsMax) {
      clear();
      return;
    }
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? kSlotsFirst : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    used_.clear();
    for (const Slot& slot : old) {
      if (slot.high == 0) continue;
      std::size_t at = hash(slot) & mask;
      while (slots_[at].high != 0) at = (at + 1) & mask;
      slots_[at] = slot;
      used_.push_back(static_cast<uint32_t>(at));
    }
  }

  std::vector<Slot> slots_;
  std::vector<uint32_t> used_;
};

// The trigrams of three ASCII bytes a long text has passed on: a bit for each
// of the 2^21 there are (256 KiB, made at the first long text and kept), which
// takes half the time of a look-up in the table above. Its zeros come from the
// system untouched, so that only the parts a text's trigrams fall in take
// memory. Cleared by the words set.
class AsciiTrigramSet {
 public:
  // code: the three bytes, seven bits each, the first lowest. May throw std::bad_alloc.
  bool first(uint32_t code) {
    if (!bits_) {
      bits_.reset(static_cast<uint64_t*>(std::calloc(kWords, sizeof(uint64_t))));
      if (!bits_) throw std::bad_alloc();
    }
    uint64_t& word = bits_[code >> 6];
    const uint64_t bit = uint64_t{1} << (code & 63);
    if (word & bit) return false;
    if (word == 0) used_.push_back(code >> 6);
    word |= bit;
    return true;
  }
  void clear() {
    for (const uint32_t at : used_) bits_[at] = 0;
    used_.clear();
  }

 private:
  struct Free {
    void operator()(uint64_t* bits) const { std::free(bits); }
  };
  static constexpr std::size_t kWords = (std::size_t{1} << 21) / 64;
  std::unique_ptr<uint64_t[], Free> bits_;
  std::vector<uint32_t> used_;
};

// Texts this long keep their ASCII trigrams in an AsciiTrigramSet; shorter
// ones (titles, addresses) in the table, which grows only as far as they need.
constexpr std::size_t kLongText = 2048;

// The built-in trigram tokenizer, as FTS5 had it before this one took its name.
struct Builtin {
  void* user_data = nullptr;
  fts5_tokenizer methods{};
};

// One table's tokenizer on one connection (one thread at a time).
struct Instance {
  const Builtin* builtin = nullptr;
  Fts5Tokenizer* inner = nullptr;  // the built-in tokenizer, made with the table's arguments
  // Made without arguments, as the tables are: ASCII letters fold to lower
  // case and nothing else changes them, so ASCII trigrams are made here.
  bool plain = false;
  TrigramSet seen;
  AsciiTrigramSet ascii_seen;  // a long text's trigrams of ASCII bytes
};

using TokenCallback = int (*)(void*, int, const char*, int, int, int);

// Where a document's trigrams go: FTS5's callback, once each.
struct Pass {
  void* context;
  TokenCallback token;
  TrigramSet* seen;
  int offset;  // of the stretch the built-in tokenizer is given, in the document
};

int pass_first(void* pass_ptr, int flags, const char* token, int bytes, int start, int end) {
  auto* pass = static_cast<Pass*>(pass_ptr);
  try {
    if (!pass->seen->first(token, bytes)) return SQLITE_OK;
  } catch (const std::bad_alloc&) {
    // Not passed on regardless: the row's trigram count would then differ
    // from the count its delete finds, which FTS5 may take for damage.
    return SQLITE_NOMEM;
  }
  return pass->token(pass->context, flags, token, bytes, pass->offset + start, pass->offset + end);
}

int create(void* user_data, const char** args, int arg_count, Fts5Tokenizer** out) {
  *out = nullptr;
  const auto* builtin = static_cast<const Builtin*>(user_data);
  auto* instance = new (std::nothrow) Instance;
  if (!instance) return SQLITE_NOMEM;
  instance->builtin = builtin;
  instance->plain = arg_count == 0;
  const int rc = builtin->methods.xCreate(builtin->user_data, args, arg_count, &instance->inner);
  if (rc != SQLITE_OK) {
    delete instance;
    return rc;
  }
  *out = reinterpret_cast<Fts5Tokenizer*>(instance);
  return SQLITE_OK;
}

void destroy(Fts5Tokenizer* tokenizer) {
  auto* instance = reinterpret_cast<Instance*>(tokenizer);
  if (instance->inner) instance->builtin->methods.xDelete(instance->inner);
  delete instance;
}

unsigned char ascii_lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// A document's trigrams, each distinct one passed on once. A byte below 0x80
// is a character of its own wherever it stands: the built-in tokenizer reads
// UTF-8 (valid or not) so that no other byte takes it as a continuation. So
// the trigrams of three ASCII bytes are made here, folded as the built-in
// tokenizer folds ASCII; and every trigram holding another character lies in
// a stretch from two ASCII bytes before such characters to two after them,
// which the built-in tokenizer reads as it would read the whole text. A text
// holding a zero byte, which versions of the built-in tokenizer read apart,
// is read whole by it.
int tokenize_document(Instance& instance, void* context, const char* text, int bytes, TokenCallback token) {
  const fts5_tokenizer& builtin = instance.builtin->methods;
  instance.seen.clear();
  Pass pass{context, token, &instance.seen, 0};
  const std::size_t n = bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
  if (!instance.plain || std::memchr(text, 0, n) != nullptr)
    return builtin.xTokenize(instance.inner, &pass, FTS5_TOKENIZE_DOCUMENT, text, bytes, pass_first);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const bool long_text = n >= kLongText;
  if (long_text) instance.ascii_seen.clear();
  uint32_t code = 0;      // the last three bytes, folded, seven bits each, the first lowest
  std::size_t ascii = 0;  // ASCII bytes in a row up to here
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] & 0x80) {
      ascii = 0;
      continue;
    }
    code = (code >> 7) | (uint32_t{ascii_lower(p[i])} << 14);
    if (++ascii < 3) continue;
    try {
      if (!(long_text ? instance.ascii_seen.first(code) : instance.seen.first_ascii(code))) continue;
    } catch (const std::bad_alloc&) {
      return SQLITE_NOMEM;
    }
    const char bytes3[3] = {static_cast<char>(code & 0x7F), static_cast<char>((code >> 7) & 0x7F),
                            static_cast<char>(code >> 14)};
    const int at = static_cast<int>(i) - 2;
    if (const int rc = token(context, 0, bytes3, 3, at, at + 3); rc != SQLITE_OK) return rc;
  }
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    // Two ASCII bytes before (or the text's start): nothing before i but ASCII since the last stretch.
    const std::size_t from = i >= 2 ? i - 2 : 0;
    std::size_t to = i;
    for (;;) {
      while (to < n && p[to] >= 0x80) ++to;
      std::size_t ascii = 0;
      while (to < n && ascii < 2 && p[to] < 0x80) {
        ++to;
        ++ascii;
      }
      // Another such character within two bytes: the same stretch goes on.
      if (ascii == 2 || to == n) break;
    }
    pass.offset = static_cast<int>(from);
    if (const int rc = builtin.xTokenize(instance.inner, &pass, FTS5_TOKENIZE_DOCUMENT, text + from,
                                         static_cast<int>(to - from), pass_first);
        rc != SQLITE_OK)
      return rc;
    i = to;
  }
  return SQLITE_OK;
}

int tokenize(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text, int bytes, TokenCallback token) {
  auto* instance = reinterpret_cast<Instance*>(tokenizer);
  // A query's text (and anything else but a document's) is the built-in tokenizer's alone.
  if (flags != FTS5_TOKENIZE_DOCUMENT)
    return instance->builtin->methods.xTokenize(instance->inner, context, flags, text, bytes, token);
  return tokenize_document(*instance, context, text, bytes, token);
}

void destroy_builtin(void* user_data) { delete static_cast<Builtin*>(user_data); }

fts5_api* fts5_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
  }
  sqlite3_finalize(stmt);
  return api;
}

}  // namespace

bool register_distinct_trigram_tokenizer(sqlite3* db) {
  fts5_api* api = fts5_of(db);
  if (!api || api->iVersion < 2) return false;
  auto* builtin = new (std::nothrow) Builtin;
  if (!builtin) return false;
  if (api->xFindTokenizer(api, "trigram", &builtin->user_data, &builtin->methods) != SQLITE_OK) {
    delete builtin;
    return false;
  }
  fts5_tokenizer methods{create, destroy, tokenize};
  // FTS5 looks tokenizers up newest first: the tables' "trigram" is this one from now on.
  if (api->xCreateTokenizer(api, "trigram", builtin, &methods, destroy_builtin) != SQLITE_OK) {
    delete builtin;
    return false;
  }
  return true;
}

}  // namespace pagehaul
