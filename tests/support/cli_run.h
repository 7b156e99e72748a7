#pragma once
// Runs pagehaul-cli as a user would, with its data folder in a test's
// temporary folder and stdin from /dev/null (never a terminal).
#include <string>

#include "support/temp_dir.h"

namespace pagehaul::test {

struct CliRun {
  int status = -1;     // the exit status, -1 when it did not exit (a signal)
  std::string output;  // stdout and stderr together
  std::string errors;  // stderr alone
};

// args is shell text (quote paths); environment is put before the command
// ("SSL_CERT_FILE=/x").
CliRun run_cli(const TempDir& dir, const std::string& args, const std::string& environment = {});

// text in single quotes for the shell.
std::string shell_quoted(const std::string& text);

}  // namespace pagehaul::test
