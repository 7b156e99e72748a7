// pagehaul-cli --search, --json and --reindex as a user runs them: over pages
// the program downloaded itself and over a damaged index.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "index/search_index.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program on dir's data folder with stdin from /dev/null; stdout is no terminal.
CliRun run_cli(const TempDir& dir, const std::string& args) {
  const fs::path out = dir / "cli-out.txt";
  const fs::path err = dir / "cli-err.txt";
  const std::string command = std::string(PAGEHAUL_CLI_PATH) + " --data-dir '" + (dir / "data").string() + "' " + args +
                              " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::read_file(out), test::read_file(err)};
}

class CliSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.serve("/index.html",
                  "<html><head><title>防火墙指南</title></head><body><p>用 iptables 配置防火墙。</p>"
                  "<a href=\"apt.html\">软件</a></body></html>");
    server_.serve("/apt.html", "<html><head><title>Packages</title></head><body>apt 安装软件包</body></html>");
    save_ = (dir_ / "save").string();
    const CliRun run = run_cli(dir_, "-q -P '" + save_ + "' --depth 1 " + server_.url("/index.html"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  }
  std::string search(const std::string& query) { return "-P '" + save_ + "' --search '" + query + "'"; }

  test::TestServer server_;
  TempDir dir_;
  std::string save_;
};

TEST_F(CliSearch, FindsDownloadedPagesAndSaysSoInItsStatus) {
  // The download indexed its pages as it saved them: the first search finds
  // them without rebuilding anything.
  EXPECT_TRUE(fs::exists(search_database_path((dir_ / "data").string())));
  CliRun run = run_cli(dir_, search("防火墙"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("rebuilt"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("防火墙指南\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("配置[防火墙]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(server_.url("/index.html")), std::string::npos) << run.out;  // from the save record
  EXPECT_EQ(run.out.find("Packages"), std::string::npos);

  run = run_cli(dir_, search("软件包"));
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Packages\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("rebuilt"), std::string::npos) << run.err;

  run = run_cli(dir_, search("没有这个词"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("0 pages found"), std::string::npos);
}

TEST_F(CliSearch, JsonForScripts) {
  CliRun run = run_cli(dir_, "--json " + search("\"配置防火墙\""));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("[\n {\"title\": \"防火墙指南\", \"address\": \"" + server_.url("/index.html"), 0), 0u)
      << run.out;
  EXPECT_NE(run.out.find("\"marks\": [["), std::string::npos) << run.out;
  run = run_cli(dir_, "--json " + search("没有这个词"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "[]\n");
}

TEST_F(CliSearch, OptionErrors) {
  EXPECT_EQ(run_cli(dir_, "--search").status, 2);
  EXPECT_EQ(run_cli(dir_, "--json --reindex").status, 2);
  EXPECT_EQ(run_cli(dir_, "--search x http://a.test/").status, 2);
}

// Without an index the first search builds one from the save root.
TEST_F(CliSearch, AMissingIndexIsBuiltByTheFirstSearch) {
  ASSERT_TRUE(fs::remove(search_database_path((dir_ / "data").string())));
  const CliRun run = run_cli(dir_, search("防火墙"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("rebuilt"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("防火墙指南\n"), std::string::npos) << run.out;
}

TEST_F(CliSearch, ReindexRestoresADamagedIndexAndNewPages) {
  ASSERT_EQ(run_cli(dir_, search("防火墙")).status, 0);
  // A page saved after the index was made, and then the index damaged.
  const fs::path later = fs::path(save_) / "穗禾网站保存" / "extra.htm";
  test::write_file(later, "<title>后来</title>内核参数");
  test::write_file(search_database_path((dir_ / "data").string()), std::string(10000, '\x5a'));
  const CliRun run = run_cli(dir_, "-P '" + save_ + "' --reindex");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("indexed 3 pages below " + save_), std::string::npos) << run.out;
  EXPECT_EQ(run_cli(dir_, search("内核")).status, 0);
  EXPECT_EQ(run_cli(dir_, search("防火墙")).status, 0);
}

}  // namespace
}  // namespace pagehaul
