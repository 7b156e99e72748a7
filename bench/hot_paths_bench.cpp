// The engine's passes over a page's bytes, timed: the reference scan, the page
// plan (scan, resolution, numbering), the saved copy it writes, and the text
// extraction. The page is generated: 5,000 references per MB (pictures, CSS, JS,
// mp3, flv, url() pictures, anchors) in paragraphs of text, scripts and styles.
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
#include "engine/file_places.h"
#include "engine/html_references.h"
#include "engine/name_book.h"
#include "engine/page_plan.h"
#include "engine/page_text.h"

namespace pagehaul {
namespace {

constexpr std::array<int32_t, kKindCount> kEveryKind = {1, 1, 1, 1, 1, 1};
constexpr char kPageAddress[] = "http://127.0.0.1:8000/a/index.html";

std::string make_page(std::size_t size) {
  std::mt19937 rng(34);
  const char* words[] = {"blueberry", "branch", "river",  "stone",  "morning", "window", "garden", "letter",
                         "paper",     "summer", "harbor", "meadow", "bridge",  "willow", "autumn", "candle"};
  const std::size_t references = size * 5000 / 1'000'000;
  // Each piece overshoots its text budget by about 35 bytes.
  const std::size_t text_per_reference = size / (references ? references : 1) - 35;
  std::string page = "<html>\n<head><title>bench</title>\n<style>.a{color:red}</style>\n</head>\n<body>\n";
  std::size_t n = 0;
  while (page.size() < size) {
    std::string piece;
    switch (n % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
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

void set_bytes(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void scan_pass(benchmark::State& state, const std::string& page) {
  std::size_t found = 0;
  for (auto _ : state) {
    found = scan_html(page).references.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["references"] = static_cast<double>(found);
  set_bytes(state, page.size());
}

// The plan of a page as the page thread makes it: its files named in a site
// folder of their own. Each pass gives a new book, so that every name is made
// anew, as for a page of new files; the book outlives the plan's use.
std::shared_ptr<PagePlan> planned(const std::string& page, const EffectiveSettings& settings, NameBook& book) {
  auto places = std::make_shared<const FilePlaces>(FilePlaces{book, settings, "bench.example"});
  return plan_page(page, kPageAddress, kEveryKind, places, "bench.example/page.html");
}

void plan_pass(benchmark::State& state, const std::string& page) {
  const EffectiveSettings settings;
  std::size_t files = 0;
  for (auto _ : state) {
    NameBook book;
    auto plan = planned(page, settings, book);
    files = plan->files.size();
    benchmark::DoNotOptimize(plan);
  }
  state.counters["files"] = static_cast<double>(files);
  set_bytes(state, page.size());
}

// The saved copy from a plan made once: the bytes with the references replaced.
void copy_pass(benchmark::State& state, const std::string& page) {
  const EffectiveSettings settings;
  NameBook book;
  const auto plan = planned(page, settings, book);
  std::size_t written = 0;
  for (auto _ : state) {
    written = apply_edits(page, plan->page_edits).size();
    benchmark::DoNotOptimize(written);
  }
  state.counters["written"] = static_cast<double>(written);
  set_bytes(state, page.size());
}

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

// Every pass the engine runs over one page.
void all_passes(benchmark::State& state, const std::string& page) {
  const EffectiveSettings settings;
  std::string text;
  for (auto _ : state) {
    NameBook book;
    auto plan = planned(page, settings, book);
    benchmark::DoNotOptimize(apply_edits(page, plan->page_edits));
    benchmark::DoNotOptimize(extract_page_text(page.c_str(), text));
  }
  set_bytes(state, page.size());
}

const std::string& sized(benchmark::State& state) { return generated_page(static_cast<std::size_t>(state.range(0))); }
void BM_Scan(benchmark::State& state) { scan_pass(state, sized(state)); }
void BM_Plan(benchmark::State& state) { plan_pass(state, sized(state)); }
void BM_SavedCopy(benchmark::State& state) { copy_pass(state, sized(state)); }
void BM_TextExtraction(benchmark::State& state) { text_pass(state, sized(state)); }
void BM_AllPasses(benchmark::State& state) { all_passes(state, sized(state)); }

constexpr int64_t kMegabytePage = 1'000'000;

BENCHMARK(BM_Scan)->Arg(60'000)->Arg(kMegabytePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plan)->Arg(60'000)->Arg(kMegabytePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SavedCopy)->Arg(60'000)->Arg(kMegabytePage)->Unit(benchmark::kMicrosecond);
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
    if (file_page.empty() || file_page.size() > pagehaul::kPageBodyMax) {
      std::fprintf(stderr, "PAGEHAUL_BENCH_PAGE: %s is empty or larger than the largest page\n", path);
      return 2;
    }
    benchmark::RegisterBenchmark("BM_File_Plan", [](benchmark::State& s) {
      pagehaul::plan_pass(s, file_page);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_File_TextExtraction", [](benchmark::State& s) {
      pagehaul::text_pass(s, file_page);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_File_AllPasses", [](benchmark::State& s) {
      pagehaul::all_passes(s, file_page);
    })->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
