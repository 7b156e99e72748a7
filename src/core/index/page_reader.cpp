#include "index/page_reader.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/utf8.h"
#include "engine/page_text.h"

namespace pagehaul {

namespace {

// How far into a page its charset declaration is looked for.
constexpr std::size_t kCharsetLookahead = 4096;

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Markup is mostly ASCII: eight bytes at a time while no byte has its top bit.
    uint64_t eight;
    while (i + 8 <= s.size() && (std::memcpy(&eight, s.data() + i, 8), (eight & 0x8080808080808080ull) == 0)) i += 8;
    if (i >= s.size()) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

// The charset a page names in its first bytes (<meta charset=...> or a
// content="...; charset=..." attribute), lower case; "" when none.
std::string declared_charset(std::string_view bytes) {
  const std::string head = ascii_lower(bytes.substr(0, kCharsetLookahead));
  for (std::size_t at = head.find("charset"); at != std::string::npos; at = head.find("charset", at + 7)) {
    std::size_t p = at + 7;
    while (p < head.size() && (head[p] == ' ' || head[p] == '\t')) ++p;
    if (p >= head.size() || head[p] != '=') continue;
    ++p;
    while (p < head.size() && (head[p] == ' ' || head[p] == '"' || head[p] == '\'')) ++p;
    std::size_t end = p;
    while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' ||
                                 head[end] == '_' || head[end] == ':' || head[end] == '.'))
      ++end;
    if (end > p) return head.substr(p, end - p);
  }
  return {};
}

std::optional<std::string> convert(std::string_view bytes, const char* from) {
  iconv_t cd = ::iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::size_t out_used = 0;
  bool ok = true;
  while (in_left > 0) {
    char* out_at = out.data() + out_used;
    std::size_t out_left = out.size() - out_used;
    const std::size_t r = ::iconv(cd, &in, &in_left, &out_at, &out_left);
    out_used = out.size() - out_left;
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    ok = false;  // an invalid or cut sequence: this charset is not the page's
    break;
  }
  ::iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out_used);
  return out;
}

// The charset names pages use that iconv knows under a wider name.
const char* iconv_name(const std::string& charset) {
  if (charset == "gb2312" || charset == "gbk" || charset == "gb18030" || charset == "x-gbk" || charset == "cp936")
    return "GB18030";
  if (charset == "big5" || charset == "big5-hkscs") return "BIG5-HKSCS";
  return nullptr;
}

// Decodes the character references a title holds; unknown ones stay as written.
std::string decode_entities(std::string_view s) {
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp", "&"},   {"lt", "<"},    {"gt", ">"},     {"quot", "\""}, {"apos", "'"},  {"nbsp", " "}, {"middot", "·"},
      {"mdash", "—"}, {"ndash", "–"}, {"hellip", "…"}, {"copy", "©"},  {"raquo", "»"}, {"laquo", "«"}};
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t semi = s.find(';', i);
    if (semi == std::string_view::npos || semi - i > 10) {
      out += '&';
      continue;
    }
    const std::string_view name = s.substr(i + 1, semi - i - 1);
    std::optional<uint32_t> code;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      uint32_t v = 0;
      bool digits = name.size() > (hex ? 2u : 1u);
      for (std::size_t k = hex ? 2 : 1; k < name.size() && digits; ++k) {
        const char c = name[k];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0 || v > 0x10FFFF) digits = false;
        v = v * (hex ? 16 : 10) + static_cast<uint32_t>(std::max(d, 0));
      }
      if (digits && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) code = v;
    }
    if (code) {
      append_utf8(out, *code);
      i = semi;
      continue;
    }
    bool named = false;
    for (const auto& [entity, text] : kNamed)
      if (name == entity) {
        out += text;
        named = true;
        break;
      }
    if (named) {
      i = semi;
    } else {
      out += '&';
    }
  }
  return out;
}

// White space runs become one space; none at either end.
std::string collapse_space(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

bool starts_with_ci(std::string_view s, std::size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (lower(s[at + k]) != word[k]) return false;
  return true;
}

// Where word (lower case, its first byte one without case, as '<') first
// stands in s at or after from, any case; npos when nowhere.
std::size_t find_ci(std::string_view s, std::string_view word, std::size_t from) {
  for (std::size_t at = s.find(word[0], from); at != std::string_view::npos; at = s.find(word[0], at + 1))
    if (starts_with_ci(s, at, word)) return at;
  return std::string_view::npos;
}

std::string title_of(std::string_view page) {
  const std::string_view head = page.substr(0, kCharsetLookahead * 4);
  std::size_t open = find_ci(head, "<title", 0);
  while (open != std::string::npos && open + 6 < head.size() && head[open + 6] != '>' && head[open + 6] != ' ' &&
         head[open + 6] != '\t' && head[open + 6] != '\n' && head[open + 6] != '\r')
    open = find_ci(head, "<title", open + 6);
  if (open == std::string::npos) return {};
  const std::size_t start = head.find('>', open);
  if (start == std::string::npos) return {};
  const std::size_t end = find_ci(head, "</title", start);
  if (end == std::string::npos) return {};
  return collapse_space(decode_entities(head.substr(start + 1, end - start - 1)));
}

// Markup stripped without giving up anywhere: scripts and styles left out, tags
// become a space (line breaks for <p>, <br>, </tr>), a reference that never
// ends stays as written. For the pages the 文本 extraction stops on.
std::string lenient_text(std::string_view page) {
  std::string out;
  out.reserve(page.size() / 2);
  std::size_t i = 0;
  while (i < page.size()) {
    const char c = page[i];
    if (c == '<') {
      for (std::string_view block : {std::string_view("script"), std::string_view("style")}) {
        if (starts_with_ci(page, i + 1, block)) {
          const std::string close = "</" + std::string(block);
          std::size_t end = i + 1;
          while (end < page.size() && !(page[end] == '<' && starts_with_ci(page, end, close))) ++end;
          if (end >= page.size()) return out;  // the rest of the page is script
          i = end;
          break;
        }
      }
      const std::size_t close = page.find('>', i);
      if (close == std::string::npos) break;
      const bool line = starts_with_ci(page, i + 1, "p>") || starts_with_ci(page, i + 1, "br>") ||
                        starts_with_ci(page, i + 1, "/tr>");
      out += line ? '\n' : ' ';
      i = close + 1;
    } else if (c == '&' && starts_with_ci(page, i + 1, "nbsp;")) {
      out += ' ';
      i += 6;
    } else if (c == '\n') {
      ++i;
    } else {
      if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
      ++i;
    }
  }
  return out;
}

// A control byte the index drops: one it uses as a mark, or any other but line feed and tab.
bool dropped_byte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\n' && c != '\t') || u == 0x7F;
}

// Whether one of eight bytes may be below 0x20 or 0x7F (never false when one is).
bool may_hold_control(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  const uint64_t del = word ^ (kOnes * 0x7F);
  return ((below_space | ((del - kOnes) & ~del & kHighs))) != 0;
}

// Where the first byte to drop is (text.size() when none). Most texts hold no
// control byte but line feeds and tabs: they are read eight bytes at a time,
// on the indexing thread, and only an eight that may hold one byte by byte.
std::size_t first_dropped(std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (!may_hold_control(word)) continue;
    for (std::size_t k = at; k < at + 8; ++k)
      if (dropped_byte(text[k])) return k;
  }
  for (; at < text.size(); ++at)
    if (dropped_byte(text[at])) return at;
  return text.size();
}

// Drops the control bytes the index uses as marks (and every other but line
// feed and tab) and cuts the text on a character boundary.
void clean_text(std::string& text) {
  const auto from = text.begin() + static_cast<std::ptrdiff_t>(first_dropped(text));
  text.erase(std::remove_if(from, text.end(), dropped_byte), text.end());
  if (text.size() > kIndexedTextMax) text.resize(cut_utf8(text, kIndexedTextMax).size());
}

// The page's bytes made UTF-8 in place (page_as_utf8).
void make_utf8(std::string& bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  if (valid_utf8(bytes)) return;
  const std::string declared = declared_charset(bytes);
  if (!declared.empty() && declared != "utf-8" && declared != "utf8") {
    const char* name = iconv_name(declared);
    if (auto text = convert(bytes, name ? name : declared.c_str())) {
      bytes = std::move(*text);
      return;
    }
  }
  if (auto text = convert(bytes, "GB18030")) {
    bytes = std::move(*text);
    return;
  }
  bytes = convert(bytes, "ISO-8859-1").value_or(std::string());
}

}  // namespace

std::string page_as_utf8(std::string_view bytes) {
  std::string page(bytes);
  make_utf8(page);
  return page;
}

namespace {

PageContent read_content(std::string& page, std::string* known_text) {
  PageContent content;
  // The page's own bytes, converted only when they are not UTF-8: a page is
  // many times its text, and the indexing thread reads every page saved.
  const bool as_given = !page.starts_with("\xEF\xBB\xBF") && page.find('\0') == std::string::npos && valid_utf8(page);
  if (!as_given) make_utf8(page);
  content.title = title_of(page);
  if (known_text && as_given) {
    content.text = std::move(*known_text);
    content.text_given = true;
  } else if (!extract_page_text(page.c_str(), content.text)) {
    content.text = lenient_text(until_zero(page));
  }
  clean_text(content.text);
  clean_text(content.title);
  std::replace(content.title.begin(), content.title.end(), '\n', ' ');
  return content;
}

}  // namespace

PageContent read_page_content(std::string bytes) { return read_content(bytes, nullptr); }

PageContent read_page_content(std::string bytes, std::string known_text) { return read_content(bytes, &known_text); }

}  // namespace pagehaul
