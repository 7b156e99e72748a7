#pragma once
// The network options of pagehaul-cli (wget's spelling where wget has the
// option): each changes the stored manners (network.ini) for this run only.
#include <optional>
#include <string>
#include <vector>

#include "engine/network_options.h"

namespace pagehaul::cli {

struct NetworkArgs {
  std::optional<bool> robots;
  std::optional<std::string> user_agent;
  std::optional<int> connections_per_host;
  std::optional<double> wait;
  std::optional<bool> random_wait;
  std::optional<int64_t> limit_rate;
  std::optional<int> tries;
  std::optional<int> timeout;
  std::vector<std::string> headers;
  std::optional<std::string> user;
  std::optional<std::string> password;
  bool ask_password = false;
  bool netrc = false;
  std::string load_cookies;
  std::string save_cookies;
  std::string ca_certificate;
  std::string ca_directory;
  bool no_check_certificate = false;
  bool any = false;  // some network option was given
};

enum class Taken { kNotMine, kTaken, kError };
// Takes args[i] (and its value, moving i past it) when it is a network option.
Taken parse_network_option(const std::vector<std::string>& args, std::size_t& i, NetworkArgs& out, std::string& error);
// The stored manners with this run's options on top.
NetworkOptions apply_network_args(NetworkOptions stored, const NetworkArgs& args);
// Reads a password from the terminal without showing it (--ask-password).
// False when there is no terminal to ask on.
bool ask_password(const std::string& prompt, std::string& password);

}  // namespace pagehaul::cli
