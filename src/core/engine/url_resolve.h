#pragma once
// References found in pages and stylesheets, made absolute the way a browser
// makes them (RFC 3986: dot segments, "//host/path", query-only references),
// through libcurl's URL parser. Only http and https addresses come out.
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

// Resolves reference against the absolute address base. nullopt when the
// reference names no http(s) resource (mailto:, javascript:, data:, a parse
// error) or is a same-document reference. The fragment is kept.
std::optional<std::string> resolve_url(std::string_view base, std::string_view reference);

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
