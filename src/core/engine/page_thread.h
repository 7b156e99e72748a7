#pragma once

namespace pagehaul {

struct PageParts;

// Thread body: fetches the page of its PageWork's job record whole into the page buffer,
// names it, plans what it refers to, queues its same-site links, creates the
// save folders, writes the record header, saves the page with its references
// rewritten, then hands the page to the text and link threads. A page that
// fails stops the page's other threads and reports why on the verbose channel.
void page_thread(const PageParts& run);

}  // namespace pagehaul
