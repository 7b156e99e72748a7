#pragma once
// The allocator's part of a long crawl. A session runs many short threads (a
// page's workers, the lanes fetching ahead), and glibc gives threads arenas of
// their own, up to eight per core: the session's lasting tables and the pages'
// passing buffers end up side by side in a dozen arenas, and each one keeps
// the high-water mark of what passed through it. Here the process takes two
// arenas, large buffers always go back to the system when freed (glibc would
// otherwise raise its threshold for them each time one is freed, after which
// such buffers stay in the arenas), and free pages inside the arenas are given
// back now and then. Elsewhere than glibc this does nothing.
namespace pagehaul {

// Sets the limits. Done once when the program is loaded (the number of arenas
// is fixed when a second thread first allocates); calling it again is harmless.
void limit_allocator_slack();

// Gives the free pages inside the arenas back to the system, at most once a
// second however often it is called (a page's end calls it).
void give_back_free_memory();

}  // namespace pagehaul
