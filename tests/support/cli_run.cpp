#include "support/cli_run.h"

#include <sys/wait.h>

#include <cstdlib>

namespace pagehaul::test {

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

CliRun run_cli(const TempDir& dir, const std::string& args, const std::string& environment) {
  const auto all = dir / "cli-output.txt";
  const auto err = dir / "cli-errors.txt";
  // stderr goes to both files: tee keeps the order of the two streams well enough
  // for a reader, and stderr alone for the tests that look at it.
  const std::string command = environment + " " + std::string(PAGEHAUL_CLI_PATH) + " --data-dir " +
                              shell_quoted((dir / "data").string()) + " " + args + " </dev/null >" +
                              shell_quoted(all.string()) + " 2>" + shell_quoted(err.string());
  const int raw = std::system(command.c_str());
  CliRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.errors = read_file(err);
  run.output = read_file(all) + run.errors;
  return run;
}

}  // namespace pagehaul::test
