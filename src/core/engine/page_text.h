#pragma once
// The page text: the text thread extracts the visible text of the page buffer and
// saves it as a .txt file in the "text" kind folder.
#include <cstdint>
#include <string>

namespace pagehaul {

struct EngineState;
struct PageWork;
struct Timings;

// The text bytes of a zero-terminated page, as the text thread writes them
// (before any line-end translation): white space between words reads as one
// space (none where a line break joins two CJK characters), and <pre>, <listing>
// and <textarea> keep their lines. Answers false where the extraction stops
// with a failure; out then holds nothing usable.
bool extract_page_text(const char* page, std::string& out);

// Thread body: waits for the page's text start signal, extracts, names and saves the
// text file, counts and logs it. Answers whether the text file was saved.
bool text_thread(EngineState& state, PageWork& work, const Timings& timings);

}  // namespace pagehaul
