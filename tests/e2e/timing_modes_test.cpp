// Prompt and classic timing: the same work, the same saved tree, the same lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/name_book.h"
#include "settings/timing_choice.h"
#include "support/session_harness.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::SessionHarness;
using test::TestServer;

// A small site: two levels, pages sharing stylesheets and pictures, a stylesheet
// with pictures and an import, a missing picture.
void serve_site(TestServer& server) {
  // Each picture gets its own number appended to these 2006 bytes, so a picture saved under
  // another's name shows up as a byte difference.
  const std::string gif = "GIF89a" + std::string(2000, 'g');
  for (int p = 0; p < 6; ++p) {
    std::string page = "<html><head><link rel=stylesheet href=\"/s/site.css\"></head><body>";
    // Page p asks for eight pictures from p upwards, wrapping after 9: page 5 uses 5 to 9, then 0
    // to 2. Neighbouring pages therefore share seven of their eight pictures.
    for (int i = 0; i < 8; ++i) page += "<img src=\"/img/" + std::to_string((p + i) % 10) + ".gif\">";
    page += "<img src=\"/img/missing.gif\"><script src=\"/s/app.js\"></script>";
    for (int q = 0; q < 6; ++q) page += "<a href=\"/p" + std::to_string(q) + ".html#s\">" + std::to_string(q) + "</a>";
    page += "<p>page " + std::to_string(p) + "</p></body></html>";
    server.serve(p == 0 ? "/index.html" : "/p" + std::to_string(p) + ".html", page);
  }
  // The loop puts page 0 at /index.html, yet every page links to /p0.html, so that address needs a
  // page of its own.
  server.serve("/p0.html", "<p>zero</p><a href=\"/index.html\">home</a>");
  for (int i = 0; i < 10; ++i) server.serve("/img/" + std::to_string(i) + ".gif", gif + std::to_string(i), "image/gif");
  server.serve("/img/missing.gif", "no", "text/html", 404);
  // Both addresses of the picture bg.png are relative to /s/, so this sheet and the imported
  // base.css name the same file, while ../img/3.gif is a picture that pages also show.
  server.serve("/s/site.css", "@import 'base.css';\nbody{background:url(../img/3.gif)} h1{background:url(bg.png)}",
               "text/css");
  server.serve("/s/base.css", "p{background:url(bg.png)}", "text/css");
  server.serve("/s/bg.png", "\x89PNG" + std::string(500, 'b'), "image/png");
  server.serve("/s/app.js", "var x = 'a.png';", "application/javascript");
}

struct SessionResult {
  std::map<std::string, std::string> files;  // path below the save root -> bytes
  std::vector<std::string> lines[2];         // per channel, sorted, without times
  std::string summary;
};

// The text with every mention of the run's own save root made the same.
std::string without_root(std::string text, const std::string& root) {
  // The root must not be empty: an empty string is found at every position, and the loop would
  // never end.
  for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at))
    text.replace(at, root.size(), "ROOT");
  return text;
}

// The first entry where two sorted lists part, for a short failure message.
std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Runs to the longer list's length, so a missing tail is reported too: {a, b} against {a} gives
  // "prompt: b" and "classic: (none)". The labels are fixed, so the prompt list must come first.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(none)";
    const std::string y = i < b.size() ? b[i] : "(none)";
    if (x != y) return "prompt: " + x + "\nclassic: " + y;
  }
  return {};
}

// Runs one crawl of depth 1 in a fresh harness and strips what differs between any two runs, so
// that two results can be compared directly. A failed run is reported with EXPECT_TRUE, because
// ASSERT_TRUE cannot be used in a function that returns a value.
SessionResult run_with(TimingMode mode, const std::string& address) {
  SessionHarness h;
  const std::string root = h.save_root().string();
  h.ctx().timing_override = mode;
  EXPECT_TRUE(h.run(address, test::kAllKinds, 1));
  SessionResult run;
  for (const std::string& path : h.saved_files()) {
    std::string bytes = read_file(h.save_root() / path);
    // The record files hold the time of the start and the lines in the order the threads wrote them.
    if (path.find("记录.txt") != std::string::npos) {
      bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
      std::vector<std::string> lines;
      std::size_t at = 0;
      while (at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at);
        std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The elapsed time differs from run to run; the text before it is kept and still compared.
        if (const std::size_t t = line.find("用时："); t != std::string::npos) line.resize(t);
        if (line.rfind("时间：", 0) != 0) lines.push_back(line);
        // A last line without a newline must end the loop here: npos + 1 would wrap to 0 and start
        // the file again.
        at = end == std::string::npos ? bytes.size() : end + 1;
      }
      // Sorting follows the cut, so elapsed times cannot influence the order.
      std::sort(lines.begin(), lines.end());
      bytes.clear();
      for (const auto& line : lines) bytes += without_root(line, root) + "\n";
    }
    run.files[path] = bytes;
  }
  for (int channel = 0; channel < 2; ++channel) {
    for (std::string line : h.port().appended_lines(channel)) {
      if (const std::size_t t = line.find("用时："); t != std::string::npos) line.resize(t);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      run.lines[channel].push_back(without_root(line, root));
    }
    std::sort(run.lines[channel].begin(), run.lines[channel].end());
  }
  run.summary = h.summary_counts();
  return run;
}

TEST(TimingModes, PromptAndClassicSaveTheSameTreeAndLog) {
  TestServer server;
  serve_site(server);
  // Both runs use one server, so the addresses in pages and log lines, port included, are the
  // same.
  const SessionResult prompt = run_with(TimingMode::kPrompt, server.url("/index.html"));
  const SessionResult classic = run_with(TimingMode::kClassic, server.url("/index.html"));
  EXPECT_EQ(prompt.summary, classic.summary);
  std::vector<std::string> prompt_names, classic_names;
  for (const auto& [path, bytes] : prompt.files) prompt_names.push_back(path);
  for (const auto& [path, bytes] : classic.files) classic_names.push_back(path);
  // This must stop the test on a mismatch, since the loop below looks up each prompt path with
  // at(), which throws for a path the classic run lacks. The maps are ordered by path, so the name
  // lists need no sorting.
  ASSERT_EQ(prompt_names, classic_names);
  // The folder's name book lists the same names; its lines come in the order
  // the files were saved, which the timing decides.
  auto sorted_lines = [](const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  for (const auto& [path, bytes] : prompt.files) {
    if (fs::path(path).filename() == kNameBookFile)
      EXPECT_EQ(sorted_lines(bytes), sorted_lines(classic.files.at(path))) << path;
    else
      EXPECT_TRUE(bytes == classic.files.at(path)) << path;
  }
  // Comparing inside EXPECT_TRUE keeps a failure from printing both whole logs; only the first
  // differing line is shown.
  for (int channel = 0; channel < 2; ++channel)
    EXPECT_TRUE(prompt.lines[channel] == classic.lines[channel])
        << "channel " << channel << "\n"
        << first_difference(prompt.lines[channel], classic.lines[channel]);
}

TEST(TimingModes, TheChoiceIsAFileOfItsOwn) {
  test::TempDir dir;
  const std::string folder = dir.path().string();
  EXPECT_EQ(load_timing_mode(folder), TimingMode::kPrompt) << "no file: prompt";
  ASSERT_TRUE(store_timing_mode(folder, TimingMode::kClassic));
  EXPECT_EQ(read_file(dir.path() / "timing.ini"), "timing=classic\n");
  EXPECT_EQ(load_timing_mode(folder), TimingMode::kClassic);
  // The second sample needs its explicit length of 3, as the string would otherwise end at the
  // zero byte. The last one is an empty file.
  for (const std::string& damaged : {std::string("timing=fast\n"), std::string("\xff\x00\x01", 3), std::string()}) {
    // The temporary stream truncates the old file and closes at the end of this statement, so the
    // load below reads the finished content.
    std::ofstream(dir.path() / "timing.ini", std::ios::binary) << damaged;
    EXPECT_EQ(load_timing_mode(folder), TimingMode::kPrompt);
  }
}

}  // namespace
}  // namespace pagehaul
