// The search index at its goal's size: 20,000 saved pages of mixed
// Chinese and English text indexed once, then queries timed over them (three or
// more characters through the trigram index, two characters through the
// trigrams they begin, a phrase, a mixed query, a phrase whose trigrams are
// on many pages and the phrase on few). The counters give the database's size against the
// page texts it holds. Figures only; nothing is asserted.
//
// PAGEHAUL_BENCH_PAGES=N changes the page count; the database is made in
// $TMPDIR (or /tmp) and removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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

struct Corpus {
  std::string folder;
  std::string db_path;
  std::size_t text_bytes = 0;
  std::size_t pages = 0;
  SearchIndex index;

  Corpus() {
    const char* tmp = std::getenv("TMPDIR");
    folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/pagehaul-search-bench-" + std::to_string(::getpid());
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
      for (std::size_t w = 0; w < kWordsPerPage; ++w) {
        if (rng() % 3 == 0) {
          page.text += kEnglishWords[rng() % std::size(kEnglishWords)];
          page.text += ' ';
        } else {
          page.text += kChineseWords[rng() % std::size(kChineseWords)];
        }
        if (w % 40 == 39) page.text += "。\n";
      }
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

}  // namespace
}  // namespace pagehaul

BENCHMARK_MAIN();
