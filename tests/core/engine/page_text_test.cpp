#include "engine/page_text.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <atomic>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "control/context.h"
#include "engine/file_places.h"
#include "engine/owner.h"
#include "engine/page_work.h"
#include "engine/save_paths.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TextCase {
  const char* page;
  const char* text;
};

TEST(ExtractPageText, TurnsMarkupIntoPlainText) {
  const TextCase cases[] = {
      {"<script>if (a<b) x('</p>');</script>A", "A"},
      {"<SCRIPT type=x>a</ScRiPt>B<Style>p{}</STYLE>C", "BC"},
      {"a&nbsp;&nbsp;b", "a  b"},       // only real space bytes collapse
      {"a&amp;b&lt;c&NBSP;d", "abcd"},  // other entities vanish; nbsp is case-sensitive
      {"a   b\tc", "a b c"},            // a tab is white space like any other
      {"a\nb\r\nc", "a b c"},           // a line break between words reads as a space
      {"a</tr>b</TR>c", "a\nb\nc"},
      {"a<p>b<P>c", "a\nb\nc"},
      {"a<br>b<BR>c", "a\nb\nc"},
      {"a<br/>b<p class=x>c</p>d", "a b c d"},
      {"a<br> \r\n \n b", "a\nb"},  // white space after a line break is skipped
      {"x <b>y", "x  y"},           // a tag gives a space of its own
      {"<b> x", " x"},
      {" lead", " lead"},
      {"<p>&nbsp;<p>", "\n \n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out = "stale";
    EXPECT_TRUE(extract_page_text(c.page, out)) << c.page;
    EXPECT_EQ(out, c.text) << c.page;
  }
}

TEST(ExtractPageText, WhiteSpaceBetweenWordsReadsAsOneSpace) {
  const TextCase cases[] = {
      {"passed as an\nargument", "passed as an argument"},
      {"passed as an\r\nargument", "passed as an argument"},  // CR LF: one line break
      {"an\rold\fpage", "an old page"},                       // a lone CR, a form feed
      {"wrapped\n    and indented", "wrapped and indented"},
      {"a \t\f\r\n\n  \tb", "a b"},  // a run of blanks and breaks: one space
      {"\nlead", "lead"},            // nothing to separate from
      {"tail\r\n", "tail"},
      {"  lead", " lead"},  // a blank at the start stays as it always did
      {"tail  ", "tail "},
      // Markup between the break and the next word: a tag gives its own space, an
      // entity or a script that gives nothing leaves the break to part the words.
      {"an\n<b>argument", "an argument"},
      {"an \n<b>argument", "an  argument"},  // as "an <b>argument" always read
      {"an\n&amp;argument", "an argument"},
      {"an\n<script>x()</script>argument", "an argument"},
      {"an\n&nbsp;argument", "an argument"},
      {"an<br>\n\t argument", "an\nargument"},
      {"an\n<p>argument", "an\nargument"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(extract_page_text(c.page, out)) << c.page;
    EXPECT_EQ(out, c.text) << c.page;
  }
}

TEST(ExtractPageText, LineBreaksInsideCjkTextJoin) {
  // A line break between two characters of Chinese or Japanese text (ideographs,
  // kana, CJK punctuation, full-width forms) is where the author wrapped the line:
  // no space. Next to any other character it parts two words. Korean spaces its
  // words, so a break between Hangul reads as a space.
  const TextCase cases[] = {
      {"中文\n文本", "中文文本"},
      {"中文\r\n    文本", "中文文本"},  // the indentation of the next line too
      {"句号。\n下一句", "句号。下一句"},
      {"ひらがな\nカタカナ", "ひらがなカタカナ"},
      {"全角ＡＢ\nＣＤ", "全角ＡＢＣＤ"},
      {"扩展\n\xF0\xA0\x80\x80字", "扩展\xF0\xA0\x80\x80字"},  // U+20000, four bytes
      {"中\n&amp;文", "中文"},
      {"中文 文本", "中文 文本"},  // a space written on the line stays
      {"作为\nargument", "作为 argument"},
      {"passed\n参数", "passed 参数"},
      {"2023\n年", "2023 年"},
      {"한국어\n문장", "한국어 문장"},
      {"«\n中", "« 中"},  // Latin-1 punctuation is no CJK
      // A page that is not UTF-8 (GBK, Big5) keeps its wrapped lines joined, also
      // where the second byte of a character is an ASCII letter (Big5 "一" is A4 40).
      {"\xD6\xD0\xCE\xC4\n\xCE\xC4", "\xD6\xD0\xCE\xC4\xCE\xC4"},
      {"\xA4\x40\n\xA4\x40", "\xA4\x40\xA4\x40"},
      {"\xD6\xD0\xC4\xA1\n\xC4\xA1", "\xD6\xD0\xC4\xA1\xC4\xA1"},  // C4 A1 would be UTF-8 on its own
      {"\xD6\xD0\nword", "\xD6\xD0 word"},
      {"\xD6\xD0 word\nnext", "\xD6\xD0 word next"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(extract_page_text(c.page, out)) << c.page;
    EXPECT_EQ(out, c.text) << c.page;
  }
}

TEST(ExtractPageText, PreformattedTextKeepsItsLines) {
  const TextCase cases[] = {
      // The break right after the start tag is no line; the element stands on lines of its own.
      {"Example:<pre>\nint main() {\n  return 0;\n}\n</pre>after", "Example:\nint main() {\n  return 0;\n}\nafter"},
      {"<PRE class=code>a  b\tc\r\nd\re\f</PRE>", "\na  b\tc\nd\ne\f\n"},
      {"<pre>\r\n\n  two</pre>", "\n\n  two\n"},  // only the first break goes
      // Tags inside give nothing: highlighted code reads as written.
      {"<pre><span class=n>print</span><span class=p>(</span>x)</pre>", "\nprint(x)\n"},
      {"<pre>a<br>b&lt;c&nbsp;d</pre>", "\na\nbc d\n"},
      {"<pre>a<script>x</script>\nb</pre>", "\na\nb\n"},
      {"<listing>a\n b</listing>", "\na\n b\n"},
      {"<textarea name=t>\nline one\nline two</textarea>", "\nline one\nline two\n"},
      {"<pre>never closed\n  still kept", "\nnever closed\n  still kept"},
      {"<pre>outer<pre>inner\n</pre>\n still outer</pre>", "\nouter\ninner\n\n still outer\n"},
      // Not preformatted elements.
      {"a</pre>\nb", "a b"},
      {"<preface>a\nb</preface>", " a b "},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(extract_page_text(c.page, out)) << c.page;
    EXPECT_EQ(out, c.text) << c.page;
  }
}

TEST(ExtractPageText, StopsAtUnterminatedMarkup) {
  const char* pages[] = {"<script>never closed", "a<style>p{}", "fish & chips", "a<b", "text<script"};
  for (const char* page : pages) {
    std::string out;
    EXPECT_FALSE(extract_page_text(page, out)) << page;
    EXPECT_TRUE(out.empty()) << page;
  }
}

TEST(ExtractPageText, BlockBoundariesDoNotChangeTheText) {
  // The 5120th byte ends the first block; what follows is judged by the byte before
  // it all the same.
  const std::string lead(5119, 'x');
  std::string out;
  ASSERT_TRUE(extract_page_text((lead + "  y").c_str(), out));
  EXPECT_EQ(out, lead + " y");
  ASSERT_TRUE(extract_page_text((lead + "<br> \n  y").c_str(), out));
  EXPECT_EQ(out, lead + "\ny");
  // A line break right after the block's end: its character has gone out already.
  const std::string cjk_lead = std::string(5117, 'x') + "中";
  ASSERT_TRUE(extract_page_text((cjk_lead + "\n文").c_str(), out));
  EXPECT_EQ(out, cjk_lead + "文");
  ASSERT_TRUE(extract_page_text((lead + "\ny").c_str(), out));
  EXPECT_EQ(out, lead + " y");
}

class RecordingOwner : public Owner {
 public:
  void log(std::string_view text, int channel) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(std::string(text), channel);
  }
  void file_failed(const FileFailure&) override { ++failed; }
  void file_saved(const FileSaved&) override { ++saved; }
  std::atomic<int> saved{0};
  std::atomic<int> failed{0};
  std::vector<std::pair<std::string, int>> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, int>> lines_;
};

using Lines = std::vector<std::pair<std::string, int>>;

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A context in a temporary folder whose save root holds the mode and text folders.
struct Harness {
  explicit Harness(Timings timings = {}, bool by_kind = true) : ctx(test::sandbox_paths(tmp.path()), timings) {
    root = tmp.path() / "root";
    fs::create_directories(root);
    auto& settings = ctx.engine.settings;
    settings.save_root.set(root.string());
    settings.save_by_kind = by_kind;
    ctx.engine.site_folder_name.set("example.com");
    page.job.owner = &owner;
    set_address("http://example.com/news/index.html");
  }
  ~Harness() { ctx.threads.join_all(); }

  void make_text_folder() {
    const auto& settings = ctx.engine.settings;
    make_save_folder(settings, "", "");
    if (!settings.save_by_kind) make_save_folder(settings, ctx.engine.site_folder_name.view(), "");
    make_save_folder(settings, settings.save_by_kind ? "" : ctx.engine.site_folder_name.view(), "text");
  }
  fs::path text_folder() const {
    const auto& settings = ctx.engine.settings;
    return save_folder_path(settings, settings.save_by_kind ? "" : ctx.engine.site_folder_name.view(), "text");
  }
  void set_page(const std::string& bytes) { page.page_buffer = bytes; }
  void set_address(const std::string& a) { page.job.address = a; }
  // Names the text where the page thread would before it signals.
  void name_text() {
    const auto& settings = ctx.engine.settings;
    const FilePlaces places{ctx.engine.names, settings,
                            std::string(site_folder_for(settings, ctx.engine.site_folder_name.view()))};
    page.text_path = page.job.address.empty() ? std::string() : places.text(page.job.address, {});
  }
  int32_t run_signalled() {
    name_text();
    page.text_start.set();
    return text_thread(ctx.engine, page, ctx.timings);
  }
  std::vector<fs::path> files_in_text_folder() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(text_folder(), ec)) out.push_back(e.path());
    return out;
  }

  test::TempDir tmp;
  RecordingOwner owner;  // outlives the context and every thread it joins
  PageWork page;
  Context ctx;
  fs::path root;
};

Timings short_signal_wait() {
  Timings t;
  t.start_signal_wait = 100ms;
  return t;
}

TEST(TextThread, SavesCountsAndLogsTheText) {
  Harness h;
  h.make_text_folder();
  h.set_page("<html><script>x<y</script><p>Hello&nbsp;world</p>\n<br>line</html>");
  EXPECT_EQ(h.run_signalled(), 1);
  const fs::path file = h.text_folder() / "index.txt";
  EXPECT_EQ(test::read_file(file), " \r\nHello world \r\nline ");
  EXPECT_EQ(h.owner.saved.load(), 1);
  EXPECT_EQ(h.owner.lines(), (Lines{{"正在保存：http://example.com/news/index.html的文本", kDownloadLog},
                                    {"保存到：" + file.string(), kSaveLog},
                                    {"网页文本下载完成", kDownloadLog}}));
}

TEST(TextThread, WritesWrappedAndPreformattedLinesWithCrLf) {
  Harness h;
  h.make_text_folder();
  h.set_page("<p>Pass it as an\r\nargument:\r\n<pre>\r\nf(x)\r\n  g(y)\r\n</pre>\r\n中文\r\n文本");
  EXPECT_EQ(h.run_signalled(), 1);
  EXPECT_EQ(test::read_file(h.text_folder() / "index.txt"),
            "\r\nPass it as an argument:\r\nf(x)\r\n  g(y)\r\n中文文本");
}

TEST(TextThread, WritesLongTextsInBlocksWithCrLf) {
  Harness h(Timings{}, /*by_kind=*/false);
  h.make_text_folder();
  std::string page;
  for (int i = 0; i < 4000; ++i) page += "line " + std::to_string(i) + "<br>\n  ";
  h.set_page(page);
  std::string text;
  ASSERT_TRUE(extract_page_text(page.c_str(), text));
  ASSERT_GT(text.size(), 3 * 5120u);
  EXPECT_EQ(h.run_signalled(), 1);
  EXPECT_EQ(test::read_file(h.tmp.path() / "root" / "穗禾网站保存" / "example.com" / "text" / "index.txt"),
            with_crlf(text));
}

TEST(TextThread, NamesTheFile) {
  struct NameCase {
    const char* address;
    const char* default_name;
    const char* file;
  };
  const NameCase cases[] = {
      {"http://example.com/news/index.html", "", "index.txt"},
      {"http://example.com/news/", "", "网页文本.txt"},
      {"http://example.com/news/latest", "", "网页文本_1.txt"},  // made unique
      {"http://example.com", "", "网页文本_2.txt"},
      {"example.com/a/page.html", "", "index_1.txt"},  // no scheme
      {"http://h", "", "index_2.txt"},                 // nothing behind the scheme but one byte
      {"https://example.com/a/x?y.html", "", "xy.txt"},
      {"http://example.com/a/index.php?id=3.5", "", "index.phpid=3.txt"},
      {"http://example.com/a/.hidden", "", "网页文本_3.txt"},
      {"http://example.com/a/one.html", "daily", "daily.txt"},
      {"http://example.com/b/two.html", "daily", "daily_1.txt"},
      // Nothing from the address or the default name leaves the text folder.
      {"http://example.com/a/..html", "", "_..txt"},
      {"http://example.com/a/?.html", "", "_.txt"},
      {"http://example.com/a/b.html", "../up", ".._up.txt"},
  };
  Harness h;
  h.make_text_folder();
  h.set_page("text");
  for (const auto& c : cases) {
    h.set_address(c.address);
    h.ctx.engine.settings.text_default_name.set(c.default_name);
    h.owner.clear();
    EXPECT_EQ(h.run_signalled(), 1) << c.address;
    const fs::path expected = h.text_folder() / c.file;
    EXPECT_EQ(test::read_file(expected), "text") << c.address;
    const Lines lines = h.owner.lines();
    ASSERT_EQ(lines.size(), 3u) << c.address;
    EXPECT_EQ(lines[1].first, "保存到：" + expected.string()) << c.address;
  }
  EXPECT_EQ(h.files_in_text_folder().size(), std::size(cases));
}

TEST(TextThread, QuestionMarksStayInTheSaveRoot) {
  Harness h;
  const fs::path root = h.tmp.path() / "ro?t";
  fs::create_directories(root);
  h.ctx.engine.settings.save_root.set(root.string());
  h.make_text_folder();
  h.set_page("abc");
  h.set_address("http://example.com/a/p?q.html");
  EXPECT_EQ(h.run_signalled(), 1);
  EXPECT_EQ(test::read_file(root / "穗禾网站分类" / "text" / "pq.txt"), "abc");
}

TEST(TextThread, DoesNothingWithoutSignalPageOwnerOrAddress) {
  {
    Harness h(short_signal_wait());
    h.make_text_folder();
    h.set_page("text");
    EXPECT_EQ(text_thread(h.ctx.engine, h.page, h.ctx.timings), 0);  // never signalled
    EXPECT_TRUE(h.owner.lines().empty());
    EXPECT_TRUE(h.files_in_text_folder().empty());
  }
  {
    Harness h(short_signal_wait());
    h.make_text_folder();
    EXPECT_EQ(h.run_signalled(), 0);  // empty page
    EXPECT_TRUE(h.owner.lines().empty());
    EXPECT_TRUE(h.files_in_text_folder().empty());
  }
  {
    Harness h(short_signal_wait());
    h.make_text_folder();
    h.set_page("text");
    h.set_address("");
    EXPECT_EQ(h.run_signalled(), 0);
    h.set_address("http://example.com/");
    h.page.job.owner = nullptr;
    EXPECT_EQ(h.run_signalled(), 0);
    EXPECT_TRUE(h.owner.lines().empty());
    EXPECT_TRUE(h.files_in_text_folder().empty());
    EXPECT_EQ(h.owner.saved.load(), 0);
  }
}

TEST(TextThread, UnterminatedMarkupKeepsOnlyTheWrittenBlocks) {
  const std::string written(5120, 'a');
  const char* tails[] = {"bbb & no semicolon", "bbb <no close", "bbb <script>no end", "<style>"};
  for (const char* tail : tails) {
    Harness h;
    h.make_text_folder();
    h.set_page(written + tail);
    EXPECT_EQ(h.run_signalled(), 0) << tail;
    EXPECT_EQ(test::read_file(h.text_folder() / "index.txt"), written) << tail;
    EXPECT_EQ(h.owner.saved.load(), 0) << tail;
    EXPECT_EQ(h.owner.lines(), (Lines{{"正在保存：http://example.com/news/index.html的文本", kDownloadLog}})) << tail;
  }
}

TEST(TextThread, AnEmptyTextIsStillSavedAndCounted) {
  Harness h;
  h.make_text_folder();
  h.set_page("<script>a</script>\n<style>b</style>&copy;\n");
  EXPECT_EQ(h.run_signalled(), 1);
  const fs::path file = h.text_folder() / "index.txt";
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(h.owner.saved.load(), 1);
  EXPECT_EQ(h.owner.lines().size(), 3u);
}

TEST(TextThread, AFileThatCannotBeCreatedCountsFailed) {
  Harness h;
  // The mode folder exists; in place of its "text" folder lies a plain file.
  make_save_folder(h.ctx.engine.settings, "", "");
  test::write_file(h.text_folder(), "not a folder");
  h.set_page("text");
  EXPECT_EQ(h.run_signalled(), 0);
  EXPECT_EQ(h.owner.saved.load(), 0);
  EXPECT_EQ(h.owner.failed.load(), 1);
  const Lines lines = h.owner.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].first.rfind("无法保存文件" + (h.text_folder() / "index.txt").string() + "：", 0), 0u)
      << lines[1].first;
}

// Makes writes beyond limit bytes fail in this process for its lifetime.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    lower.rlim_cur = limit;
    ok_ = setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
  bool ok_ = false;
};

TEST(TextThread, AFailedWriteLeavesNoPartialFile) {
  Harness h;
  h.make_text_folder();
  std::string page;
  while (page.size() < 300'000) page += "some words of text ";
  h.set_page(page);
  int32_t result = -1;
  {
    constexpr rlim_t kLimit = 20'000;
    FileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.ok());
    result = h.run_signalled();
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(h.owner.saved.load(), 0);
  EXPECT_EQ(h.owner.failed.load(), 1);
  const Lines lines = h.owner.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].first.find("文件超过了允许的大小"), std::string::npos) << lines[1].first;
  // Neither the cut text under its name nor the part it was written as.
  EXPECT_TRUE(h.files_in_text_folder().empty());
}

TEST(TextThread, AStoppedThreadDoesNoWork) {
  Harness h;
  h.make_text_folder();
  h.set_page("text");
  int32_t result = -1;
  h.name_text();
  auto thread = h.ctx.threads.start([&] { result = text_thread(h.ctx.engine, h.page, h.ctx.timings); });
  ASSERT_NE(thread, nullptr);
  thread->request_stop();
  h.page.text_start.set();
  thread->wait_ended();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(h.owner.lines().empty());
  EXPECT_TRUE(h.files_in_text_folder().empty());
  EXPECT_EQ(h.owner.saved.load(), 0);
}

TEST(TextThread, RunsOnItsOwnThreadOnceSignalled) {
  Harness h;
  h.make_text_folder();
  h.set_page("threaded");
  int32_t result = -1;
  h.name_text();
  auto thread = h.ctx.threads.start([&] { result = text_thread(h.ctx.engine, h.page, h.ctx.timings); });
  ASSERT_NE(thread, nullptr);
  h.page.text_start.set();
  thread->wait_ended();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(test::read_file(h.text_folder() / "index.txt"), "threaded");
}

}  // namespace
}  // namespace pagehaul
