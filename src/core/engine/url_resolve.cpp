#include "engine/url_resolve.h"

#include <curl/curl.h>

#include <memory>

namespace pagehaul {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The end of the path part: the first "?" or "#".
std::size_t path_end(std::string_view url) {
  const std::size_t end = url.find_first_of("?#");
  return end == std::string_view::npos ? url.size() : end;
}

}  // namespace

std::string clean_reference(std::string_view reference) {
  std::size_t begin = 0;
  std::size_t end = reference.size();
  while (begin < end && is_ascii_space(reference[begin])) ++begin;
  while (end > begin && is_ascii_space(reference[end - 1])) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char c = reference[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    out.push_back(c == '\\' ? '/' : c);
  }
  return out;
}

bool is_same_document_reference(std::string_view cleaned) { return cleaned.empty() || cleaned.front() == '#'; }

std::optional<std::string> resolve_url(std::string_view base, std::string_view reference) {
  const std::string ref = clean_reference(reference);
  if (is_same_document_reference(ref) || ref.find('\0') != std::string::npos) return std::nullopt;
  UrlHandle url(curl_url());
  if (!url) return std::nullopt;
  const std::string base_text(base);
  if (curl_url_set(url.get(), CURLUPART_URL, base_text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // URLENCODE: spaces and bytes above 0x7F in a reference are sent encoded, as a
  // browser sends them; existing %XX sequences stay as they are.
  if (curl_url_set(url.get(), CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
    return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string result(text);
  curl_free(text);
  if (!is_http_url(result)) return std::nullopt;
  return result;
}

bool is_http_url(std::string_view text) {
  auto has_prefix = [&](std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return has_prefix("http://") || has_prefix("https://");
}

std::string_view without_fragment(std::string_view url) {
  const std::size_t hash = url.find('#');
  return hash == std::string_view::npos ? url : url.substr(0, hash);
}

std::string_view fragment_of(std::string_view url) {
  const std::size_t hash = url.find('#');
  return hash == std::string_view::npos ? std::string_view() : url.substr(hash);
}

std::string url_file_name(std::string_view url) {
  const std::string_view path = url.substr(0, path_end(url));
  const std::size_t scheme = path.find("://");
  const std::size_t host_start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash < host_start) return {};
  return std::string(path.substr(slash + 1));
}

std::string url_extension(std::string_view url) {
  const std::string name = url_file_name(url);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= name.size()) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

}  // namespace pagehaul
