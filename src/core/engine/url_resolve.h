#pragma once
// References found in pages and stylesheets, made absolute the way a browser
// makes them (RFC 3986: dot segments, "//host/path", query-only references),
// through libcurl's URL parser. Only http and https addresses come out, and
// they come out in one spelling (canonical_url), so that a page or file is
// fetched and saved once however its references spell it. Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace pagehaul {

// The reference as a browser reads an attribute value: leading and trailing
// ASCII white space dropped, tabs and line breaks inside removed, "\" read as "/".
std::string clean_reference(std::string_view reference);

// True for references that name the document they appear in ("", "#top"):
// nothing to fetch or rewrite.
bool is_same_document_reference(std::string_view cleaned);

// Resolves reference against the absolute address base and answers it in its
// canonical spelling. nullopt when the reference names no http(s) resource
// (mailto:, javascript:, data:, a parse error) or is a same-document reference.
// The fragment is kept as the reference wrote it.
std::optional<std::string> resolve_url(std::string_view base, std::string_view reference);

// The one spelling of an absolute http(s) address (RFC 3986 section 6.2.2 and
// what browsers send):
// - scheme and host in lower case; a host beyond ASCII in its punycode form (as
//   start addresses are sent); the default port (http 80, https 443) left out;
// - an empty path is "/"; "." and ".." segments are removed, also when spelled
//   "%2E" ("%2e%2e" climbs as ".." does in a browser);
// - in the path and the query, %xx escapes in upper case, escapes of unreserved
//   characters (ALPHA DIGIT - . _ ~) decoded, and bytes a URL may not hold raw
//   escaped: space, bytes of 0x80 and above, and " < > \ ^ ` { | }.
//   Escapes of reserved characters (%2F, %3F, %25, %26, ...) stay escaped: they
//   mean something else than the character. A "%" that starts no escape stays.
// The fragment is kept as given. Anything else (another scheme, an address
// libcurl cannot parse, one holding a control character) is answered as given:
// it names nothing to fetch, and a control character is left for the caller to
// refuse (0x03 and 0x07 separate the queue's entries; see is_storable_address).
// Applying it twice changes nothing. The answer may be longer than the input.
std::string canonical_url(std::string_view absolute_url);

// Whether text begins with "http://" or "https://" (ASCII case ignored).
bool is_http_url(std::string_view text);

// The address without its "#fragment" (and the fragment alone, "#" included).
std::string_view without_fragment(std::string_view url);
std::string_view fragment_of(std::string_view url);

// The last path segment of an absolute address (query and fragment excluded),
// and its extension (after the last ".", lower-case, empty when none).
std::string url_file_name(std::string_view url);
std::string url_extension(std::string_view url);

}  // namespace pagehaul
