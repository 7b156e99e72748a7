#pragma once
// File names on disk from names in addresses: the name a person reads where the
// site wrote one ("中文.html" for "%E4%B8%AD%E6%96%87.html"), and a name the
// file system takes (a Linux name is at most 255 bytes). References written
// into saved pages stay percent-encoded; only the names on disk change. Pure
// functions, any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace pagehaul {

// A file name as it stands in an address (its last path segment, which may hold
// %XX escapes), percent-decoded when the decoded bytes are a name that is safe
// and readable: valid UTF-8 (no over-long forms, no surrogates), no "/", "\",
// NUL or other control character (below 0x20, 0x7F, U+0080 to U+009F), no
// bidirectional override that would show the name reversed (U+202A to U+202E,
// U+2066 to U+2069), and not beginning with "." (a hidden file, or "." and "..").
// Otherwise the name exactly as given, still encoded. The answer is never a
// less safe name than the one given: a given name that is itself ".." or empty
// comes back as it is, for the caller's own guards.
std::string decoded_file_name(std::string_view encoded_name);

// The name itself when it holds at most max_bytes bytes. A longer name is cut
// to fit, and marked so that two long names sharing their beginning stay two
// names, the same long name always giving the same short one (across sessions
// too): what is kept of its beginning, "~", eight hex digits of a hash of the
// whole name, then its extension (from the last ".", at most 32 bytes, kept
// whole). The cut never falls inside a UTF-8 character. A bound too small for
// the mark gives the name cut to the bound alone; one too small for the
// extension gives the beginning and the mark.
std::string fit_file_name(std::string name, std::size_t max_bytes = 255);

}  // namespace pagehaul
