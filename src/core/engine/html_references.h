#pragma once
// Finds the references in a page or a stylesheet: the places where a browser
// loads something (src, stylesheet, icon and preload links, background, data,
// poster, srcset candidates, lazy data-src, flash parameters, CSS url() and
// @import in <style> blocks and style attributes), the anchors a reader follows
// and the other places the browser goes from the page (forms, frames, links,
// refreshes). Bytes
// outside these places are never reported, so a rewrite that replaces only the
// reported spans leaves the page's text and scripts exactly as received.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pagehaul {

enum class ReferenceRole {
  kLoad,    // fetched by the browser with the page: src, href of a stylesheet ...
  kAnchor,  // followed by the reader: <a href>, <area href>
  // Where the browser goes (or may go) from the page, never fetched with it:
  // <form action>, formaction, <frame>/<iframe src>, a <link> that is not a
  // stylesheet, icon or preload (prev, next, index, search ...), the address of
  // a <meta http-equiv=refresh>.
  kNavigate,
  kCssUrl,     // url() in a stylesheet, a <style> block or a style attribute
  kCssImport,  // @import in a stylesheet or a <style> block
};

// What the element says about a reference whose address has no telling extension.
enum class ReferenceHint { kNone, kStylesheet, kScript, kPicture };

struct FoundReference {
  std::size_t begin = 0;  // the value's bytes in the scanned text, quotes excluded
  std::size_t end = 0;
  std::string value;  // the value as the browser reads it (character references decoded)
  ReferenceRole role = ReferenceRole::kLoad;
  ReferenceHint hint = ReferenceHint::kNone;
  bool in_attribute = false;  // inside an HTML attribute: "&" is written "&amp;" there
};

struct HtmlReferences {
  std::vector<FoundReference> references;  // in the order of their bytes
  std::string base_href;                   // the first <base href>, empty when none
};

// Scans a whole page. Comments, scripts, <textarea>, <title> and the like are
// skipped (a script's string literal that is the address of a ".css" file aside:
// a stylesheet the script sets); <style> blocks and style attributes are
// scanned as stylesheets.
HtmlReferences scan_html(std::string_view page);

// Scans a stylesheet; the spans are offset by `offset` (its place in a page).
// With decode_entities the values are read as in an HTML attribute.
void scan_css(std::string_view css, std::size_t offset, std::vector<FoundReference>& out, bool decode_entities = false);

// Decodes the character references a URL in an attribute may hold (&amp; &quot;
// &lt; &gt; &apos; &#NN; &#xHH;); anything else is left as it is.
std::string decode_character_references(std::string_view text);

}  // namespace pagehaul
