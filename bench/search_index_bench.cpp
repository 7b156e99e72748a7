// The search index at its goal's size: 20,000 saved pages of mixed
// Chinese and English text indexed once, then queries timed over them (three or
// more characters through the trigram index, two characters through the
// trigrams they begin, a phrase, a mixed query, a phrase whose trigrams are
// on many pages and the phrase on few). The counters give the database's size against the
// page texts it holds. Figures only; nothing is asserted.
//
// BM_Write times the indexing thread's writing alone: 2,000 pages put in
// transactions of Indexer::kBatchPages on a connection set up as the thread's
// (its cache, the log left at close), into a new database each time. Its
// pages are the corpus's mixed text, English of a few common words (the pages
// bench/scale.py generates: most trigrams of a page repeat), or the pages of
// the folder PAGEHAUL_BENCH_WRITE_SITE names (every *.html in it, read as the
// index reads a saved page).
//
// PAGEHAUL_BENCH_PAGES=N changes the page count; the database is made in
// $TMPDIR (or /tmp) and removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "index/indexer.h"
#include "index/page_reader.h"
#include "index/search_index.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;

// Words of a technical manual, the way the pages of a saved documentation site read.
const char* const kChineseWords[] = {
    "防火墙", "软件包", "内核", "配置", "文件",   "系统", "网络", "服务", "用户", "权限",   "安装", "命令", "目录",
    "日志",   "进程",   "内存", "磁盘", "分区",   "挂载", "启动", "关机", "更新", "升级",   "版本", "依赖", "仓库",
    "镜像",   "源码",   "编译", "链接", "库",     "模块", "驱动", "设备", "接口", "地址",   "端口", "协议", "连接",
    "代理",   "证书",   "加密", "密钥", "签名",   "备份", "恢复", "脚本", "变量", "函数",   "参数", "选项", "规则",
    "策略",   "组",     "时间", "任务", "计划",   "定时", "环境", "路径", "终端", "窗口",   "桌面", "字体", "语言",
    "输入法", "打印",   "声音", "显示", "分辨率", "键盘", "鼠标", "电源", "休眠", "虚拟机", "容器", "集群"};
const char* const kEnglishWords[] = {"the",      "package", "manager", "kernel",  "module",  "network",   "firewall",
                                     "iptables", "systemd", "service", "journal", "install", "configure", "debian",
                                     "apt",      "dpkg",    "file",    "system",  "user",    "group",     "mount"};
constexpr std::size_t kDefaultPages = 20000;
constexpr std::size_t kWordsPerPage = 400;
constexpr std::size_t kWritePages = 2000;

std::string temp_folder(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-" + std::to_string(::getpid());
}

// A page of the corpus: two thirds Chinese words, one third English.
std::string mixed_text(std::mt19937& rng) {
  std::string text;
  for (std::size_t w = 0; w < kWordsPerPage; ++w) {
    if (rng() % 3 == 0) {
      text += kEnglishWords[rng() % std::size(kEnglishWords)];
      text += ' ';
    } else {
      text += kChineseWords[rng() % std::size(kChineseWords)];
    }
    if (w % 40 == 39) text += "。\n";
  }
  return text;
}

struct Corpus {
  std::string folder;
  std::string db_path;
  std::size_t text_bytes = 0;
  std::size_t pages = 0;
  SearchIndex index;

  Corpus() {
    folder = temp_folder("pagehaul-search-bench");
    fs::create_directories(folder);
    db_path = search_database_path(folder);
    const char* n = std::getenv("PAGEHAUL_BENCH_PAGES");
    pages = n ? std::strtoul(n, nullptr, 10) : kDefaultPages;
    index.open(db_path);
    std::mt19937 rng(29);
    index.begin();
    for (std::size_t i = 0; i < pages; ++i) {
      PageRecord page;
      // Files that exist (empty): the search drops rows whose file is gone.
      page.saved_path = folder + "/p" + std::to_string(i) + ".htm";
      std::ofstream(page.saved_path).flush();
      page.address = "https://docs.example/" + std::to_string(i) + ".html";
      page.site_folder = "docs.example";
      page.title = std::string(kChineseWords[rng() % std::size(kChineseWords)]) + " " + std::to_string(i);
      page.text = mixed_text(rng);
      text_bytes += page.text.size();
      index.put(page);
    }
    index.commit();
    index.close();
    index.open(db_path);
  }
  ~Corpus() {
    index.close();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void BM_Query(benchmark::State& state, const char* query) {
  Corpus& c = corpus();
  std::size_t found = 0;
  for (auto _ : state) {
    SearchResult result;
    c.index.search(query, 50, result);
    found = result.hits.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["hits"] = static_cast<double>(found);
  state.counters["pages"] = static_cast<double>(c.pages);
  std::error_code ec;
  state.counters["db/text"] = static_cast<double>(fs::file_size(c.db_path, ec)) / static_cast<double>(c.text_bytes);
}

BENCHMARK_CAPTURE(BM_Query, three_chars, "防火墙")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, rare_word, "虚拟机 集群 iptables")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, phrase, "\"package manager\"")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, mixed, "debian 软件包 内核")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, two_chars_scan, "内核")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, two_chars_absent, "鲸鱼")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, nothing, "没有这个词")->Unit(benchmark::kMillisecond);
// The worst case known: three common words, each trigram of the phrase on
// 6,060 pages, the phrase itself on 35 of them; every one of those pages is
// read and checked.
BENCHMARK_CAPTURE(BM_Query, rare_phrase, "\"kernel module network\"")->Unit(benchmark::kMillisecond);

enum class WriteText { kMixed, kEnglish, kSite };

std::vector<PageRecord> write_pages(WriteText kind) {
  std::vector<PageRecord> pages;
  if (kind == WriteText::kSite) {
    const char* site = std::getenv("PAGEHAUL_BENCH_WRITE_SITE");
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(site ? site : "", ec))
      if (entry.path().extension() == ".html") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      PageContent content = read_page_content(bytes.str());
      PageRecord page;
      page.saved_path = "/saved/site/" + file.filename().string();
      page.address = "http://127.0.0.1:8080/" + file.filename().string();
      page.site_folder = "127.0.0.1";
      page.title = std::move(content.title);
      page.text = std::move(content.text);
      page.saved_at = 1700000000;
      pages.push_back(std::move(page));
    }
    return pages;
  }
  std::mt19937 rng(31);
  for (std::size_t i = 0; i < kWritePages; ++i) {
    PageRecord page;
    page.saved_path = "/saved/site/p" + std::to_string(i) + ".html";
    page.address = "http://127.0.0.1:8080/p" + std::to_string(i) + ".html";
    page.site_folder = "127.0.0.1";
    page.title = "Page " + std::to_string(i);
    if (kind == WriteText::kMixed) {
      page.text = mixed_text(rng);
    } else {
      // As bench/scale.py's pages: 1,800 to 5,400 words of a few.
      const std::size_t words = 1800 + rng() % 3600;
      for (std::size_t w = 0; w < words; ++w) {
        if (w) page.text += ' ';
        page.text += kEnglishWords[rng() % 8];
      }
    }
    page.saved_at = 1700000000 + static_cast<int64_t>(i);
    pages.push_back(std::move(page));
  }
  return pages;
}

void BM_Write(benchmark::State& state, WriteText kind) {
  const std::vector<PageRecord> pages = write_pages(kind);
  if (pages.empty()) {
    state.SkipWithError("no pages: PAGEHAUL_BENCH_WRITE_SITE names no folder of *.html");
    return;
  }
  std::size_t text_bytes = 0;
  for (const PageRecord& page : pages) text_bytes += page.text.size();
  const std::string folder = temp_folder("pagehaul-write-bench");
  const std::string db_path = search_database_path(folder);
  double db_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    SearchIndex index;
    index.open(db_path);
    index.keep_log_at_close();
    index.limit_cache(Indexer::kWriterCacheKib);
    state.ResumeTiming();
    for (std::size_t i = 0; i < pages.size(); i += Indexer::kBatchPages) {
      index.begin();
      for (std::size_t k = i; k < std::min(pages.size(), i + Indexer::kBatchPages); ++k) index.put(pages[k]);
      index.commit();
    }
    state.PauseTiming();
    index.checkpoint();
    db_bytes = static_cast<double>(fs::file_size(db_path, ec));
    index.close();
    state.ResumeTiming();
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  state.counters["pages"] = static_cast<double>(pages.size());
  state.counters["text MB"] = static_cast<double>(text_bytes) / 1e6;
  state.counters["db/text"] = db_bytes / static_cast<double>(text_bytes);
  state.counters["time/page"] = benchmark::Counter(
      static_cast<double>(pages.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_Write, mixed, WriteText::kMixed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Write, english_few_words, WriteText::kEnglish)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Write, site, WriteText::kSite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pagehaul

BENCHMARK_MAIN();
