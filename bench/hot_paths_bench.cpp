// The engine's passes over a page's bytes, timed: the link scan (as the link
// thread runs it), the link queueing's anchor scan, the link rewriter and the text
// extraction. The page is generated: 5,000 references per MB (pictures, CSS, JS,
// mp3, flv, url() pictures, anchors) in paragraphs of text, scripts and styles, so
// several listed extensions (".rar", ".psd", ".wav", ".mov", ...) never occur.
// The *_Finder variants run the same loop on find_first_match, which looks at the
// rest of the page for every alternative at every call, for comparison.
//
// PAGEHAUL_BENCH_PAGE=file adds the same passes over that file (e.g. the page of
// the benchmark site: python3 bench/site_server.py --dump /a/index.html > page.html).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "engine/crawl_state.h"
#include "engine/kinds.h"
#include "engine/link_rewriter.h"
#include "engine/link_thread.h"
#include "engine/matching.h"
#include "engine/output_file.h"
#include "engine/page_text.h"

namespace pagehaul {
namespace {

std::string make_page(std::size_t size) {
  std::mt19937 rng(34);
  const char* words[] = {"blueberry", "branch", "river", "stone", "morning", "window", "garden", "letter",
                         "paper",     "summer", "harbor", "meadow", "bridge", "willow", "autumn", "candle"};
  const std::size_t references = size * 5000 / 1'000'000;
  // Each piece overshoots its text budget by about 35 bytes.
  const std::size_t text_per_reference = size / (references ? references : 1) - 35;
  std::string page = "<html>\n<head><title>bench</title>\n<style>.a{color:red}</style>\n</head>\n<body>\n";
  std::size_t n = 0;
  while (page.size() < size) {
    std::string piece;
    switch (n % 10) {
      case 0: case 1: case 2: case 3:
        piece = "<img src=\"pictures/p" + std::to_string(n) + (n % 3 ? ".jpg" : ".gif") + "\" alt=\"x\">";
        break;
      case 4:
        piece = "<link rel=\"stylesheet\" href=\"css/s" + std::to_string(n) + ".css\">";
        break;
      case 5:
        piece = "<script type=\"text/javascript\" src=\"js/j" + std::to_string(n) + ".js\"></script>";
        break;
      case 6:
        piece = "<div style=\"background:url(bg/b" + std::to_string(n) + ".png)\">&nbsp;</div>";
        break;
      case 7:
        piece = "<embed src=\"media/m" + std::to_string(n) + (n % 20 == 7 ? ".flv" : ".mp3") + "\">";
        break;
      default:
        piece = "<a href=\"/pages/page" + std::to_string(n) + ".html\">link " + std::to_string(n) + "</a><br>";
        break;
    }
    std::string text = "<p>";
    while (text.size() + piece.size() < text_per_reference) {
      text += words[rng() % 16];
      text += rng() % 9 ? " " : "&amp; ";
    }
    if (n % 250 == 0) text += "<script>var x = 1; if (a < b) { y(); }</script>";
    page += text + piece + "</p>\n";
    ++n;
  }
  page += "</body>\n</html>\n";
  return page;
}

const std::string& generated_page(std::size_t size) {
  static std::string pages[32];
  static std::size_t sizes[32] = {};
  for (int i = 0; i < 32; ++i) {
    if (sizes[i] == size) return pages[i];
    if (sizes[i] == 0) {
      sizes[i] = size;
      pages[i] = make_page(size);
      return pages[i];
    }
  }
  std::abort();
}

std::string all_kinds_list() { return build_search_list({1, 1, 1, 1, 1, 1}); }
// The same with an extension listed first that the page never holds: the finder
// then looks at the whole rest of the page at every call.
std::string absent_first_list() { return std::string(".never") + kSeparator + all_kinds_list(); }

// Every reference of the page, anchors included.
double page_references(const std::string& page) {
  double n = 0;
  for (const char* key : {"src=", "href=", "url("})
    for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) ++n;
  return n;
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The link thread's loop without the dispatch: each match is checked for a
// following letter, its reference start is looked for, and the scan goes on behind
// it (or from the match + 1).
template <class Next>
int link_scan(const char* page, Next&& next) {
  const char* const page_end = page + std::strlen(page);
  int found = 0;
  int32_t m = 0;
  const char* p = next(page, &m);
  while (p) {
    if (is_ascii_alnum(p[m])) {
      p = next(p + 1, &m);
      continue;
    }
    const char* start = reference_start(page, p);
    if (start && prefix_match(start, kUrlList) > 0) start += 4;
    if (!start) {
      p = next(p + 1, &m);
      continue;
    }
    ++found;
    const char* end = p + m;
    if (end >= page_end) break;
    p = next(end + 1, &m);
  }
  return found;
}

// The link queueing's loop without the queue: anchors and the end of their address.
template <class Anchor, class End>
int anchor_scan(const char* page, Anchor&& anchor, End&& address_end) {
  int found = 0;
  int32_t m = 0;
  const char* p = anchor(page, &m);
  while (p && *p) {
    const char* s = p + m;
    if (*s == ' ') ++s;
    if (*s == '"' || *s == '\'') ++s;
    if (!*s) break;
    const char* e = address_end(s + 1);
    if (!e) break;
    if (prefix_match(s, kMailto) == 0) ++found;
    p = anchor(e, &m);
  }
  return found;
}

void set_bytes(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_LinkScan_Scanner(benchmark::State& state) {
  const std::string& page = generated_page(static_cast<std::size_t>(state.range(0)));
  const std::string list = state.range(1) ? absent_first_list() : all_kinds_list();
  int found = 0;
  for (auto _ : state) {
    FirstMatchScanner scanner(page.c_str(), list.c_str());
    found = link_scan(page.c_str(), [&](const char* from, int32_t* m) { return scanner.next(from, m); });
    benchmark::DoNotOptimize(found);
  }
  state.counters["references"] = found;
  state.counters["page_references"] = page_references(page);
  set_bytes(state, page.size());
}

void BM_LinkScan_Finder(benchmark::State& state) {
  const std::string& page = generated_page(static_cast<std::size_t>(state.range(0)));
  const std::string list = state.range(1) ? absent_first_list() : all_kinds_list();
  int found = 0;
  for (auto _ : state) {
    found = link_scan(page.c_str(), [&](const char* from, int32_t* m) { return find_first_match(from, list.c_str(), m); });
    benchmark::DoNotOptimize(found);
  }
  state.counters["references"] = found;
  set_bytes(state, page.size());
}

void BM_AnchorScan_Scanner(benchmark::State& state) {
  const std::string& page = generated_page(static_cast<std::size_t>(state.range(0)));
  int found = 0;
  for (auto _ : state) {
    FirstMatchScanner anchors(page.c_str(), kAnchorList);
    FirstMatchScanner ends(page.c_str(), kAddressEndList);
    found = anchor_scan(
        page.c_str(), [&](const char* from, int32_t* m) { return anchors.next(from, m); },
        [&](const char* from) { return ends.next(from); });
    benchmark::DoNotOptimize(found);
  }
  state.counters["anchors"] = found;
  set_bytes(state, page.size());
}

void BM_AnchorScan_Finder(benchmark::State& state) {
  const std::string& page = generated_page(static_cast<std::size_t>(state.range(0)));
  int found = 0;
  for (auto _ : state) {
    found = anchor_scan(
        page.c_str(), [&](const char* from, int32_t* m) { return find_first_match(from, kAnchorList, m); },
        [&](const char* from) { return find_first_match(from, kAddressEndList); });
    benchmark::DoNotOptimize(found);
  }
  state.counters["anchors"] = found;
  set_bytes(state, page.size());
}

// The rewriter writes the saved page (text mode: LF becomes CR LF) to /dev/null; the
// page is copied back before every pass because the rewriter blanks bytes in place.
void rewrite_pass(benchmark::State& state, const std::string& page) {
  auto engine = std::make_unique<EngineState>();
  std::unique_ptr<char[]> buffer(new char[page.size() + 1]);
  OutputFile out("/dev/null", OutputFile::Mode::kText);
  int64_t written = 0;
  for (auto _ : state) {
    std::memcpy(buffer.get(), page.c_str(), page.size() + 1);
    written = rewrite_links(buffer.get(), out, RewriteMode::kPage, *engine);
    benchmark::DoNotOptimize(written);
  }
  state.counters["written"] = static_cast<double>(written);
  set_bytes(state, page.size());
}

void BM_Rewrite(benchmark::State& state) { rewrite_pass(state, generated_page(static_cast<std::size_t>(state.range(0)))); }

void text_pass(benchmark::State& state, const std::string& page) {
  std::string text;
  bool ok = false;
  for (auto _ : state) {
    ok = extract_page_text(page.c_str(), text);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["text"] = static_cast<double>(text.size());
  state.counters["ok"] = ok;
  set_bytes(state, page.size());
}

void BM_TextExtraction(benchmark::State& state) { text_pass(state, generated_page(static_cast<std::size_t>(state.range(0)))); }

// All four passes over one page, as the engine runs them for it.
void all_passes(benchmark::State& state, const std::string& page) {
  const std::string list = all_kinds_list();
  auto engine = std::make_unique<EngineState>();
  std::unique_ptr<char[]> buffer(new char[page.size() + 1]);
  OutputFile out("/dev/null", OutputFile::Mode::kText);
  std::string text;
  for (auto _ : state) {
    std::memcpy(buffer.get(), page.c_str(), page.size() + 1);
    FirstMatchScanner anchors(buffer.get(), kAnchorList);
    FirstMatchScanner ends(buffer.get(), kAddressEndList);
    benchmark::DoNotOptimize(anchor_scan(
        buffer.get(), [&](const char* from, int32_t* m) { return anchors.next(from, m); },
        [&](const char* from) { return ends.next(from); }));
    benchmark::DoNotOptimize(rewrite_links(buffer.get(), out, RewriteMode::kPage, *engine));
    benchmark::DoNotOptimize(extract_page_text(buffer.get(), text));
    FirstMatchScanner scanner(buffer.get(), list.c_str());
    benchmark::DoNotOptimize(link_scan(buffer.get(), [&](const char* from, int32_t* m) { return scanner.next(from, m); }));
  }
  set_bytes(state, page.size());
}

void BM_AllPasses(benchmark::State& state) { all_passes(state, generated_page(static_cast<std::size_t>(state.range(0)))); }

constexpr int64_t kMegabytePage = 1'000'000;

// Second argument 1: an extension that never occurs is listed first.
BENCHMARK(BM_LinkScan_Scanner)
    ->ArgsProduct({{62'500, 250'000, kMegabytePage}, {0, 1}})
    ->ArgNames({"bytes", "absent_first"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkScan_Finder)
    ->ArgsProduct({{62'500, 250'000, kMegabytePage}, {0, 1}})
    ->ArgNames({"bytes", "absent_first"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnchorScan_Scanner)->Arg(62'500)->Arg(250'000)->Arg(kMegabytePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnchorScan_Finder)->Arg(62'500)->Arg(250'000)->Arg(kMegabytePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rewrite)->Arg(60'000)->Arg(kMegabytePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextExtraction)->Arg(60'000)->Arg(kMegabytePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllPasses)->Arg(60'000)->Arg(kMegabytePage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pagehaul

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  static std::string file_page;
  if (const char* path = std::getenv("PAGEHAUL_BENCH_PAGE")) {
    std::ifstream in(path, std::ios::binary);
    file_page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (file_page.empty() || file_page.size() >= pagehaul::kPageBufferSize) {
      std::fprintf(stderr, "PAGEHAUL_BENCH_PAGE: %s is empty or larger than the page buffer\n", path);
      return 2;
    }
    file_page.resize(std::strlen(file_page.c_str()));  // the engine stops at the first zero byte
    benchmark::RegisterBenchmark("BM_File_Rewrite", [](benchmark::State& s) { pagehaul::rewrite_pass(s, file_page); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_File_TextExtraction", [](benchmark::State& s) { pagehaul::text_pass(s, file_page); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_File_AllPasses", [](benchmark::State& s) { pagehaul::all_passes(s, file_page); })
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
