#pragma once
// What the index keeps of a saved page: its title and its text, as UTF-8. Pages
// are saved with the bytes their server sent, so a page in GBK (or any charset
// its markup names) is converted first. Pure functions; any thread.
#include <string>
#include <string_view>

namespace pagehaul {

// The largest saved page the index reads; larger files are left out.
inline constexpr std::size_t kIndexedPageMax = 64u * 1024 * 1024;
// The most text one page keeps in the index.
inline constexpr std::size_t kIndexedTextMax = 4u * 1024 * 1024;

struct PageContent {
  std::string title;  // "" when the page has none
  std::string text;   // the page text, as the 文本 kind writes it, in UTF-8
};

// The page's bytes as UTF-8: unchanged when they are UTF-8 already, else
// converted from the charset the page declares, else from GB18030, else from
// Latin-1 (which takes any bytes).
std::string page_as_utf8(std::string_view bytes);

// Title and text of a saved page's bytes. The text comes from the same
// extraction the 文本 kind uses; a page whose markup never ends (an unclosed
// script, a stray "&") gets its markup stripped by a lenient pass instead, so
// that its words are still found. Control bytes other than line feed and tab
// are dropped and the text is cut at kIndexedTextMax. The bytes are taken by
// value: a caller done with them moves them in, and a UTF-8 page is read where
// it lies.
PageContent read_page_content(std::string bytes);

}  // namespace pagehaul
