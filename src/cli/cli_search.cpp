/*
 * Answers a search over the saved pages, or rebuilds the rows behind it, and prints the outcome.
 * Both commands settle the save root before they touch the index, because a rebuild reads the
 * pages below that root. One status value runs through opening, searching and rebuilding: each
 * step runs only while it is good, and damage gets one repair. Search results go to stdout and the
 * remarks about them to stderr, so a script can read the JSON array undisturbed.
 */
#include "cli_search.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>

#include "control/context.h"
#include "index/search_index.h"
#include "index/search_query.h"
#include "settings/settings_store.h"

namespace pagehaul::cli {

namespace {

namespace fs = std::filesystem;

// How matches are marked in a snippet: bold red on a terminal, brackets elsewhere.
constexpr char kMarkOnTerminal[] = "\033[1;31m";
constexpr char kMarkEndOnTerminal[] = "\033[0m";
constexpr char kMarkPlain[] = "[";
constexpr char kMarkEndPlain[] = "]";

void error(const std::string& text) { std::cerr << "pagehaul-cli: " << text << "\n"; }

// -P DIR, else the stored save root, else the current folder: where a download
// of this run would save.
std::string save_root_of(Context& ctx, const Options& options) {
  std::error_code ec;
  // With a stored root and no -P neither branch runs, and effective_settings_of below works from
  // the settings as they are. A first byte of 0 means the stored text is empty. The loop after it
  // turns "/data/books/" into "/data/books" but keeps a lone "/".
  if (!options.directory_prefix.empty())
    ctx.save_root_override = fs::absolute(options.directory_prefix, ec).lexically_normal().string();
  else if (ctx.settings_record.bytes[SettingsRecord::kSaveRoot] == 0)
    ctx.save_root_override = fs::current_path(ec).string();
  while (ctx.save_root_override.size() > 1 && ctx.save_root_override.back() == '/') ctx.save_root_override.pop_back();
  return effective_settings_of(ctx).save_root.str();
}

// Local time to the minute, from seconds since 1970. localtime_r fills the caller's struct instead
// of a shared static one.
std::string date_of(int64_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&when, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// Copies the text before each mark, then the mark between open and close, then the tail. "red fox
// ran" with the mark (4, 3) and brackets gives "red [fox] ran". The marks are byte ranges that
// must be ascending, not overlapping and inside the snippet: with a start below at, start - at
// would wrap round.
std::string marked(const SearchHit& hit, const char* open, const char* close) {
  std::string out;
  std::size_t at = 0;
  for (const auto& [start, length] : hit.marks) {
    out.append(hit.snippet, at, start - at);
    out += open;
    out.append(hit.snippet, start, length);
    out += close;
    at = start + length;
  }
  out.append(hit.snippet, at, std::string::npos);
  return out;
}

// A JSON string; bytes that are no UTF-8 (a file name can hold any) become U+FFFD.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  // No step in the loop header: a pass takes one byte, or a whole sequence of n bytes.
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out += escaped;
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // A sequence cut off by the end of the text fails here, before the loop below could read past
    // it.
    bool valid = n > 0 && i + n <= text.size();
    for (std::size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (valid) {
      out.append(text, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // Only the lead byte is given up, so what follows is looked at afresh: E4 followed by "A"
      // gives U+FFFD and then "A".
      ++i;
    }
  }
  return out + "\"";
}

// The snippet goes out unmarked and the marks follow as pairs, so a script can do its own
// highlighting.
void print_json(const SearchResult& result) {
  std::cout << "[";
  for (std::size_t i = 0; i < result.hits.size(); ++i) {
    const SearchHit& hit = result.hits[i];
    std::cout << (i ? ",\n " : "\n ") << "{\"title\": " << json_string(hit.title)
              << ", \"address\": " << json_string(hit.address) << ", \"site\": " << json_string(hit.site_folder)
              << ", \"saved_at\": " << hit.saved_at << ", \"date\": " << json_string(date_of(hit.saved_at))
              << ", \"path\": " << json_string(hit.saved_path) << ", \"snippet\": " << json_string(hit.snippet)
              << ", \"marks\": [";
    // Offsets and lengths in characters, as scripts count them.
    for (std::size_t k = 0; k < hit.marks.size(); ++k) {
      // The marks count bytes, so the text before and inside each one is measured again: in "é
      // fox" the mark (3, 3) is printed as [2, 3], since é takes two bytes.
      const auto& [start, length] = hit.marks[k];
      std::cout << (k ? ", " : "") << "[" << utf8_length(std::string_view(hit.snippet).substr(0, start)) << ", "
                << utf8_length(std::string_view(hit.snippet).substr(start, length)) << "]";
    }
    std::cout << "]}";
  }
  std::cout << (result.hits.empty() ? "]\n" : "\n]\n");
}

void print_hits(const SearchResult& result) {
  // Asked of stdout, where the hits go: piped into a file they get brackets and no escape codes.
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  for (const SearchHit& hit : result.hits) {
    std::cout << hit.title << "\n";
    std::cout << "  " << (hit.site_folder.empty() ? "-" : hit.site_folder) << "  " << date_of(hit.saved_at);
    if (!hit.address.empty()) std::cout << "  " << hit.address;
    std::cout << "\n  " << hit.saved_path << "\n";
    std::cout << "  "
              << (terminal ? marked(hit, kMarkOnTerminal, kMarkEndOnTerminal) : marked(hit, kMarkPlain, kMarkEndPlain))
              << "\n\n";
  }
}

}  // namespace

int run_search(Context& ctx, const Options& options) {
  const std::string path = search_database_path(ctx.paths.data_folder);
  const std::string root = save_root_of(ctx, options);
  SearchIndex index;
  bool rebuilt = false;
  ReindexCounts counts;
  // May already rebuild the index; rebuilt and counts then feed the remark further down.
  IndexStatus status = open_or_rebuild(index, path, root, &rebuilt, &counts);
  SearchResult result;
  if (status.ok()) status = index.search(options.query, kSearchLimit, result);
  // Catches damage found on opening as well as damage that shows only while searching. The repair
  // is tried once: if the second search fails too, its status ends in the refusal below.
  if (status.error == IndexError::kDamaged) {
    error(status.message + "; it is set aside and rebuilt from " + root);
    status = rebuild_damaged(index, root, &counts);
    rebuilt = status.ok();
    if (status.ok()) status = index.search(options.query, kSearchLimit, result);
  }
  if (rebuilt && !options.quiet)
    error("the search index was rebuilt from " + root + " (" + std::to_string(counts.pages) + " pages)");
  if (!status.ok()) {
    error(status.message);
    return kExitRefused;
  }
  if (options.json)
    print_json(result);
  else
    print_hits(result);
  // Counts the hits handed back under kSearchLimit, so 50 can mean that more pages match.
  if (!options.json && !options.quiet)
    error(std::to_string(result.hits.size()) + (result.hits.size() == 1 ? " page found" : " pages found"));
  return result.hits.empty() ? kExitRefused : kExitAllSaved;
}

int run_reindex(Context& ctx, const Options& options) {
  const std::string path = search_database_path(ctx.paths.data_folder);
  const std::string root = save_root_of(ctx, options);
  SearchIndex index;
  // A plain open, without the rebuild run_search may do here, since reindex reads the pages
  // anyway.
  IndexStatus status = index.open(path);
  if (status.error == IndexError::kDamaged) {
    error(status.message + "; it is set aside and made anew");
    // The damaged file has to leave this path first, or the second open would meet it again.
    if (!set_damaged_database_aside(path)) {
      error("cannot move " + path + " aside");
      return kExitRefused;
    }
    status = index.open(path);
  }
  ReindexCounts counts;
  if (status.ok()) status = index.reindex(root, &counts);
  // Damage can also come to light while the rows are written. The rebuild fills the same counts,
  // so the report below holds either way.
  if (status.error == IndexError::kDamaged) status = rebuild_damaged(index, root, &counts);
  if (!status.ok()) {
    error(status.message);
    return kExitRefused;
  }
  if (!options.quiet) {
    std::cout << "indexed " << counts.pages << (counts.pages == 1 ? " page" : " pages") << " below " << root;
    if (counts.skipped) std::cout << " (" << counts.skipped << " could not be read)";
    std::cout << "\n";
  }
  return kExitAllSaved;
}

}  // namespace pagehaul::cli
