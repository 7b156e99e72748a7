/*
 * Finds the addresses an HTML page or a piece of CSS refers to, and records for each one its byte
 * span, its decoded value and the role it plays. scan_html walks the markup once: read_tag splits
 * a start tag into attribute spans, collect_tag picks the attributes that hold addresses, and the
 * Collector turns them into references. CSS in style elements and style attributes goes through
 * scan_css, script bodies through scan_script_stylesheets. Spans are positions in the whole page
 * as written, while values have their character references decoded where HTML allows them, so the
 * two can differ in length.
 */
#include "engine/html_references.h"

#include <array>
#include <cstdint>

#include "base/utf8.h"

namespace pagehaul {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The test of at comes first: past the end, the subtraction would wrap around and substr would
// throw.
bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
  return at <= text.size() && text.size() - at >= prefix.size() &&
         equals_nocase(text.substr(at, prefix.size()), prefix);
}

// The first position at or after `from` where `needle` starts, ignoring ASCII case.
std::size_t find_nocase(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i)
    if (lower(text[i]) == lower(needle[0]) && equals_nocase(text.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

// A character reference's code point as UTF-8; one that names no character
// (0, a surrogate, past U+10FFFF) becomes U+FFFD.
void append_reference_char(std::string& out, uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  append_utf8(out, cp);
}

// The span indexes the whole page, not the tag, and covers the raw value without its quotes.
// has_value tells href="" (true, empty span) from a bare href (false).
struct Attribute {
  std::string name;  // lower case
  std::size_t begin = 0;
  std::size_t end = 0;  // value span; begin == end for an empty or missing value
  bool has_value = false;
};

struct Tag {
  std::string name;  // lower case
  std::vector<Attribute> attributes;
  std::size_t end = 0;  // the byte after ">"
  // With a repeated attribute the first one is answered, as HTML parsers do. The pointer is good
  // only while the tag's attribute list is unchanged.
  const Attribute* find(std::string_view attribute) const {
    for (const Attribute& a : attributes)
      if (a.name == attribute) return &a;
    return nullptr;
  }
};

// Reads the start tag whose name begins at `at` (the byte after "<").
Tag read_tag(std::string_view page, std::size_t at) {
  Tag tag;
  std::size_t i = at;
  while (i < page.size() && !is_space(page[i]) && page[i] != '>' && page[i] != '/')
    tag.name.push_back(lower(page[i++]));
  for (;;) {
    while (i < page.size() && (is_space(page[i]) || page[i] == '/')) ++i;
    if (i >= page.size()) break;
    if (page[i] == '>') {
      ++i;
      break;
    }
    // The first byte is taken whatever it is, so every round of the loop moves forward, even on a
    // stray "=".
    Attribute a;
    // An attribute name runs to white space, "=", ">" or "/"; a name may begin with "=".
    a.name.push_back(lower(page[i++]));
    while (i < page.size() && !is_space(page[i]) && page[i] != '=' && page[i] != '>' && page[i] != '/')
      a.name.push_back(lower(page[i++]));
    // j looks ahead over white space for "=" while i stays behind the name. In "<input disabled
    // name=x>" no "=" follows "disabled", so it ends up without a value and "name" starts the next
    // attribute.
    std::size_t j = i;
    while (j < page.size() && is_space(page[j])) ++j;
    if (j < page.size() && page[j] == '=') {
      i = j + 1;
      while (i < page.size() && is_space(page[i])) ++i;
      a.has_value = true;
      if (i < page.size() && (page[i] == '"' || page[i] == '\'')) {
        const char quote = page[i++];
        a.begin = i;
        const std::size_t close = page.find(quote, i);
        // A quote that is never closed makes the value run to the end of the page, and the tag
        // with it.
        a.end = close == std::string_view::npos ? page.size() : close;
        i = close == std::string_view::npos ? page.size() : close + 1;
      } else {
        // An unquoted value ends only at white space or ">", so "/" belongs to it: <a href=/a/b/>
        // gives "/a/b/".
        a.begin = i;
        while (i < page.size() && !is_space(page[i]) && page[i] != '>') ++i;
        a.end = i;
      }
    }
    tag.attributes.push_back(std::move(a));
  }
  tag.end = i;
  return tag;
}

// Compares whole words: "shortcut icon" contains "icon", but "apple-touch-icon" does not, which is
// why collect_tag asks for that one separately.
bool contains_word(std::string_view list, std::string_view word) {
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_space(list[i])) ++i;
    std::size_t j = i;
    while (j < list.size() && !is_space(list[j])) ++j;
    if (j > i && equals_nocase(list.substr(i, j - i), word)) return true;
    i = j;
  }
  return false;
}

// Keeps a view of the page and a reference to the caller's list, so both must outlive it.
class Collector {
 public:
  Collector(std::string_view page, std::vector<FoundReference>& out) : page_(page), out_(out) {}

  void add(const Attribute& a, ReferenceRole role, ReferenceHint hint = ReferenceHint::kNone) {
    // A bare attribute adds nothing, but an empty value such as href="" still adds a reference
    // with an empty span.
    if (!a.has_value) return;
    FoundReference r;
    r.begin = a.begin;
    r.end = a.end;
    r.value = decode_character_references(page_.substr(a.begin, a.end - a.begin));
    r.role = role;
    r.hint = hint;
    r.in_attribute = true;
    out_.push_back(std::move(r));
  }

  // srcset: comma-separated candidates, each a URL and an optional descriptor.
  void add_srcset(const Attribute& a) {
    if (!a.has_value) return;
    // For "a.jpg 1x, b.jpg 2x" the first round reads "a.jpg" up to the space and passes over " 1x"
    // to the comma; the second skips the comma and space and reads "b.jpg". A comma inside an
    // address stays part of it, since only white space ends the address.
    std::size_t i = a.begin;
    while (i < a.end) {
      while (i < a.end && (is_space(page_[i]) || page_[i] == ',')) ++i;
      const std::size_t url_begin = i;
      while (i < a.end && !is_space(page_[i])) ++i;
      std::size_t url_end = i;
      // A URL's own trailing commas separate candidates.
      while (url_end > url_begin && page_[url_end - 1] == ',') --url_end;
      if (url_end > url_begin) {
        FoundReference r;
        r.begin = url_begin;
        r.end = url_end;
        r.value = decode_character_references(page_.substr(url_begin, url_end - url_begin));
        r.role = ReferenceRole::kLoad;
        r.hint = ReferenceHint::kPicture;
        r.in_attribute = true;
        out_.push_back(std::move(r));
      }
      // In "a.jpg, b.jpg" the read stops after "a.jpg,", and the trimmed comma shows that there is
      // no descriptor. Without this jump the loop below would take " b.jpg" for the descriptor and
      // lose it.
      if (url_end < i) continue;              // the candidate ended with a comma
      while (i < a.end && page_[i] != ',') {  // the descriptor; it may hold parentheses
        if (page_[i] == '(') {
          // Commas between parentheses do not end the candidate; a parenthesis not closed within
          // the attribute swallows the rest of it.
          const std::size_t close = page_.find(')', i);
          i = (close == std::string_view::npos || close > a.end) ? a.end : close + 1;
        } else {
          ++i;
        }
      }
    }
  }

  // <meta http-equiv="refresh" content="5; url=next.html">: the address part.
  void add_refresh(const Attribute& a, const Tag& tag) {
    // http-equiv is looked up in the finished tag, so it may stand before or after content.
    const Attribute* equiv = tag.find("http-equiv");
    if (!a.has_value || !equiv || !equals_nocase(page_.substr(equiv->begin, equiv->end - equiv->begin), "refresh"))
      return;
    std::size_t i = a.begin;
    while (i < a.end && (is_space(page_[i]) || (page_[i] >= '0' && page_[i] <= '9') || page_[i] == '.')) ++i;
    // A content of only a delay, such as "5", reloads the same page and names no address.
    if (i >= a.end || (page_[i] != ';' && page_[i] != ',')) return;
    ++i;
    while (i < a.end && is_space(page_[i])) ++i;
    // "url" counts as a keyword only when "=" follows. In "5; url.html" the byte after it is ".",
    // so i stays where it was and the address is "url.html".
    if (a.end - i >= 3 && equals_nocase(page_.substr(i, 3), "url")) {
      std::size_t j = i + 3;
      while (j < a.end && is_space(page_[j])) ++j;
      if (j < a.end && page_[j] == '=') {
        i = j + 1;
        while (i < a.end && is_space(page_[i])) ++i;
      }
    }
    std::size_t end = a.end;
    // The closing quote may be missing; the address then runs to the end of the attribute.
    if (i < end && (page_[i] == '\'' || page_[i] == '"')) {
      const char quote = page_[i++];
      const std::size_t close = page_.find(quote, i);
      if (close != std::string_view::npos && close < end) end = close;
    }
    while (end > i && is_space(page_[end - 1])) --end;
    if (end <= i) return;
    FoundReference r;
    r.begin = i;
    r.end = end;
    r.value = decode_character_references(page_.substr(i, end - i));
    r.role = ReferenceRole::kNavigate;
    r.in_attribute = true;
    out_.push_back(std::move(r));
  }

  void add_style(const Attribute& a) {
    // The attribute's start is passed as the offset, so spans found in the cut-out CSS still point
    // into the page.
    if (a.has_value && a.end > a.begin) scan_css(page_.substr(a.begin, a.end - a.begin), a.begin, out_, true);
  }

 private:
  std::string_view page_;
  std::vector<FoundReference>& out_;
};

// What a preload link says it loads (its "as"); a module preload is a script.
ReferenceHint preload_hint(std::string_view page, const Tag& tag, bool module) {
  if (module) return ReferenceHint::kScript;
  const Attribute* as = tag.find("as");
  const std::string_view what = as ? page.substr(as->begin, as->end - as->begin) : std::string_view();
  if (equals_nocase(what, "style")) return ReferenceHint::kStylesheet;
  if (equals_nocase(what, "script")) return ReferenceHint::kScript;
  if (equals_nocase(what, "image")) return ReferenceHint::kPicture;
  return ReferenceHint::kNone;
}

// Goes through the attributes in the order written, and each takes at most one branch. An img with
// both src and data-src therefore yields two references.
void collect_tag(std::string_view page, const Tag& tag, Collector& c, HtmlReferences& result) {
  const std::string& t = tag.name;
  for (const Attribute& a : tag.attributes) {
    const std::string& n = a.name;
    if (n == "style") {
      c.add_style(a);
    } else if (n == "href") {
      if (t == "a" || t == "area") {
        c.add(a, ReferenceRole::kAnchor);
      } else if (t == "link") {
        const Attribute* rel = tag.find("rel");
        const std::string_view rels = rel ? page.substr(rel->begin, rel->end - rel->begin) : std::string_view();
        // The order of these tests decides when rel holds several words: "preload stylesheet" is a
        // stylesheet whatever its "as" says.
        if (contains_word(rels, "stylesheet")) {
          c.add(a, ReferenceRole::kLoad, ReferenceHint::kStylesheet);
        } else if (contains_word(rels, "icon") || contains_word(rels, "apple-touch-icon")) {
          c.add(a, ReferenceRole::kLoad, ReferenceHint::kPicture);
        } else if (contains_word(rels, "preload") || contains_word(rels, "modulepreload")) {
          c.add(a, ReferenceRole::kLoad, preload_hint(page, tag, contains_word(rels, "modulepreload")));
        } else {
          // Other links, such as rel="next" or one without rel, are treated as places to go to,
          // not as files the page loads.
          c.add(a, ReferenceRole::kNavigate);
        }
      } else if (t == "base" && result.base_href.empty() && a.has_value) {
        // The first base href that is not empty wins; later ones are ignored, and an empty one
        // leaves the place open.
        result.base_href = decode_character_references(page.substr(a.begin, a.end - a.begin));
      }
    } else if (n == "src") {
      if (t == "frame" || t == "iframe")
        c.add(a, ReferenceRole::kNavigate);
      else
        c.add(a, ReferenceRole::kLoad,
              t == "script" ? ReferenceHint::kScript
                            : (t == "img" || t == "input" ? ReferenceHint::kPicture : ReferenceHint::kNone));
    } else if ((n == "action" && t == "form") || (n == "formaction" && (t == "button" || t == "input"))) {
      c.add(a, ReferenceRole::kNavigate);
    } else if (n == "content" && t == "meta") {
      c.add_refresh(a, tag);
    } else if (n == "data-src" || n == "data-original" || n == "lowsrc") {
      c.add(a, ReferenceRole::kLoad, t == "img" ? ReferenceHint::kPicture : ReferenceHint::kNone);
    } else if (n == "srcset" || n == "data-srcset") {
      c.add_srcset(a);
    } else if (n == "background" || (n == "poster" && t == "video")) {
      c.add(a, ReferenceRole::kLoad, ReferenceHint::kPicture);
    } else if (n == "data" && t == "object") {
      c.add(a, ReferenceRole::kLoad);
    } else if (n == "value" && t == "param") {
      // The flash movie parameter names the file the plug-in loads.
      const Attribute* name = tag.find("name");
      // The sibling name attribute decides, so other parameters, whose values need not be
      // addresses, are left alone.
      const std::string_view which = name ? page.substr(name->begin, name->end - name->begin) : std::string_view();
      if (equals_nocase(which, "movie") || equals_nocase(which, "src") || equals_nocase(which, "filename") ||
          equals_nocase(which, "url"))
        c.add(a, ReferenceRole::kLoad);
    }
  }
}

// A script that sets a stylesheet (link.setAttribute("href", "style/site.css"))
// names it in a string literal: a whole literal that is an address of a ".css"
// file counts as a stylesheet reference. Nothing else in a script is touched.
void scan_script_stylesheets(std::string_view page, std::size_t begin, std::size_t end,
                             std::vector<FoundReference>& out) {
  // The longest literal accepted, in bytes. It bounds how far each quote is followed when no
  // partner turns up.
  constexpr std::size_t kLiteralMax = 1999;
  for (std::size_t i = begin; i < end; ++i) {
    const char quote = page[i];
    if (quote != '"' && quote != '\'') continue;
    std::size_t j = i + 1;
    while (j < end && page[j] != quote && page[j] != '\n' && page[j] != '\\' && !is_space(page[j]) &&
           j - i <= kLiteralMax)
      ++j;
    if (j >= end || page[j] != quote) {
      i = j;  // not a plain literal: go on behind what was read
      continue;
    }
    const std::string_view literal = page.substr(i + 1, j - i - 1);
    // Only the part before "?" or "#" is tested, while the whole literal is recorded:
    // "site.css?v=2" passes as "site.css" and keeps its query. A bare ".css" is too short to
    // count.
    std::string_view path = literal.substr(0, literal.find_first_of("?#"));
    if (path.size() > 4 && equals_nocase(path.substr(path.size() - 4), ".css")) {
      FoundReference r;
      r.begin = i + 1;
      r.end = j;
      // Taken as written, because character references are not decoded inside a script element.
      r.value = std::string(literal);
      r.role = ReferenceRole::kLoad;
      r.hint = ReferenceHint::kStylesheet;
      out.push_back(std::move(r));
    }
    // i now stands on the closing quote and the loop's own step passes it; otherwise it would be
    // read as opening the next literal.
    i = j;
  }
}

// Elements whose content is text to the parser: no tags, no references inside.
constexpr std::array<std::string_view, 6> kRawTextElements = {"script", "textarea", "title",
                                                              "xmp",    "noembed",  "iframe"};

}  // namespace

// Turns "a?x=1&amp;y=2" into "a?x=1&y=2". It makes a single pass and does not read its own output
// again, so "&amp;lt;" becomes "&lt;" and not "<". Names outside the table, or without their
// semicolon, are copied unchanged.
std::string decode_character_references(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed = {
      {{"amp;", '&'}, {"quot;", '"'}, {"lt;", '<'}, {"gt;", '>'}, {"apos;", '\''}}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '&') {
      out.push_back(text[i++]);
      continue;
    }
    bool done = false;
    for (const auto& [name, c] : kNamed) {
      if (text.compare(i + 1, name.size(), name) == 0) {
        out.push_back(c);
        i += 1 + name.size();
        done = true;
        break;
      }
    }
    if (!done && i + 2 < text.size() && text[i + 1] == '#') {
      std::size_t j = i + 2;
      const bool hex = text[j] == 'x' || text[j] == 'X';
      if (hex) ++j;
      uint32_t cp = 0;
      const std::size_t digits_begin = j;
      // Eight digits at most keep cp within 32 bits, even for FFFFFFFF in hex. "&#x26;" gives 2 *
      // 16 + 6 = 38, which is "&".
      while (j < text.size() && j - digits_begin < 8) {
        const char d = text[j];
        int v = -1;
        if (d >= '0' && d <= '9')
          v = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
          v = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
          v = d - 'A' + 10;
        if (v < 0) break;
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
        ++j;
      }
      // "&#" without a digit behind it is no reference and is copied as text. After digits the
      // semicolon is optional.
      if (j > digits_begin) {
        append_reference_char(out, cp);
        i = (j < text.size() && text[j] == ';') ? j + 1 : j;
        done = true;
      }
    }
    if (!done) out.push_back(text[i++]);
  }
  return out;
}

// Appends to out without clearing it. offset is where css starts in the surrounding text and is
// added to each span: in "background:url(a.png)" the address lies at 15 to 20, so with offset 200
// it is recorded as 215 to 220. decode_entities is set for style attributes, whose text may hold
// character references; a style element's text is taken literally.
void scan_css(std::string_view css, std::size_t offset, std::vector<FoundReference>& out, bool decode_entities) {
  auto push = [&](std::size_t begin, std::size_t end, ReferenceRole role) {
    FoundReference r;
    r.begin = offset + begin;
    r.end = offset + end;
    const std::string_view raw = css.substr(begin, end - begin);
    r.value = decode_entities ? decode_character_references(raw) : std::string(raw);
    r.role = role;
    r.hint = role == ReferenceRole::kCssImport ? ReferenceHint::kStylesheet : ReferenceHint::kNone;
    r.in_attribute = decode_entities;
    out.push_back(std::move(r));
  };
  // The quote that opens a string at i, as it is written there: in an HTML
  // attribute a quote may be written as a character reference.
  auto quote_at = [&](std::size_t i) -> std::string_view {
    if (i >= css.size()) return {};
    if (css[i] == '"' || css[i] == '\'') return css.substr(i, 1);
    if (decode_entities)
      for (std::string_view q : {"&quot;", "&#34;", "&apos;", "&#39;"})
        if (css.compare(i, q.size(), q) == 0) return q;
    return {};
  };
  // A url( token: answers the byte after it.
  auto read_url = [&](std::size_t i, ReferenceRole role) {
    while (i < css.size() && is_space(css[i])) ++i;
    if (const std::string_view quote = quote_at(i); !quote.empty()) {
      i += quote.size();
      // The string must close with the same spelling that opened it: one opened by "&quot;" is not
      // ended by "&#34;" or a single quote. An unclosed string ends the scan.
      const std::size_t close = css.find(quote, i);
      if (close == std::string_view::npos) return css.size();
      push(i, close, role);
      const std::size_t paren = css.find(')', close);
      return paren == std::string_view::npos ? css.size() : paren + 1;
    }
    const std::size_t close = css.find(')', i);
    if (close == std::string_view::npos) return css.size();
    std::size_t end = close;
    while (end > i && is_space(css[end - 1])) --end;
    // An empty "url()" adds nothing, and the scan goes on behind its parenthesis.
    if (end > i) push(i, end, role);
    return close + 1;
  };

  std::size_t i = 0;
  while (i < css.size()) {
    const char c = css[i];
    // Comments are passed over first, so an address in commented-out CSS is not reported.
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const std::size_t close = css.find("*/", i + 2);
      i = close == std::string_view::npos ? css.size() : close + 2;
    } else if (c == '@' && starts_with_nocase(css, i + 1, "import")) {
      // The 7 is the length of "@import".
      std::size_t j = i + 7;
      while (j < css.size() && is_space(css[j])) ++j;
      if (j < css.size() && (css[j] == '"' || css[j] == '\'')) {
        const char quote = css[j];
        const std::size_t close = css.find(quote, j + 1);
        if (close == std::string_view::npos) break;
        push(j + 1, close, ReferenceRole::kCssImport);
        i = close + 1;
      } else if (starts_with_nocase(css, j, "url(")) {
        // read_url consumes the whole token here, so the same address is not found again below as
        // a plain kCssUrl.
        i = read_url(j + 4, ReferenceRole::kCssImport);
      } else {
        i = j;
      }
    } else if ((c == 'u' || c == 'U') && starts_with_nocase(css, i, "url(") &&
               (i == 0 || !(is_alpha(css[i - 1]) || css[i - 1] == '-' || css[i - 1] == '_'))) {
      // The byte before must not be a letter, "-" or "_", so the tail of a longer name such as
      // "my-url(" is not taken for the token.
      i = read_url(i + 4, ReferenceRole::kCssUrl);
    } else if (c == '"' || c == '\'') {
      // A string is text (content: "url(x)" loads nothing); escapes keep it open.
      std::size_t j = i + 1;
      while (j < css.size() && css[j] != c && css[j] != '\n') j += (css[j] == '\\') ? 2 : 1;
      // An unclosed string ends at its line break, so one stray quote does not hide the rest of
      // the CSS. j may lie past the end here, which just ends the loop.
      i = j + 1;
    } else {
      ++i;
    }
  }
}

// The references come out in page order and their spans do not overlap: a tag's attributes are
// collected before its content, and i only moves forward.
HtmlReferences scan_html(std::string_view page) {
  HtmlReferences result;
  Collector collector(page, result.references);
  std::size_t i = 0;
  while (i < page.size()) {
    const std::size_t lt = page.find('<', i);
    if (lt == std::string_view::npos || lt + 1 >= page.size()) break;
    const char next = page[lt + 1];
    // Comments are tested before the other "<!" forms because they may hold ">": "<!-- a > b -->"
    // must run to "-->", not to the first ">".
    if (page.compare(lt, 4, "<!--") == 0) {
      const std::size_t close = page.find("-->", lt + 4);
      i = close == std::string_view::npos ? page.size() : close + 3;
    } else if (next == '!' || next == '?' || next == '/') {
      const std::size_t close = page.find('>', lt + 2);
      i = close == std::string_view::npos ? page.size() : close + 1;
    } else if (is_alpha(next)) {
      Tag tag = read_tag(page, lt + 1);
      collect_tag(page, tag, collector, result);
      // Going on behind the whole tag keeps a "<" inside a quoted attribute value from being read
      // as a new tag.
      i = tag.end;
      if (tag.name == "style") {
        const std::size_t close = find_nocase(page, "</style", i);
        const std::size_t end = close == std::string_view::npos ? page.size() : close;
        scan_css(page.substr(i, end - i), i, result.references);
        // i stops at the closing tag, not behind it; the next round skips it like any other end
        // tag.
        i = end;
      } else {
        for (std::string_view raw : kRawTextElements) {
          if (tag.name != raw) continue;
          const std::string closing = "</" + std::string(raw);
          const std::size_t close = find_nocase(page, closing, i);
          const std::size_t end = close == std::string_view::npos ? page.size() : close;
          if (raw == "script") scan_script_stylesheets(page, i, end, result.references);
          // Skipping the content keeps markup inside a script string, such as "<img src=x>", from
          // being collected. The element's own attributes, like an iframe's src, were already
          // handled by collect_tag.
          i = end;
          break;
        }
      }
    } else {
      // A "<" before anything else, as in "a < b", is plain text; only that byte is passed.
      i = lt + 1;
    }
  }
  return result;
}

}  // namespace pagehaul
