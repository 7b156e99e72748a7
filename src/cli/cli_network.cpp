/*
 * Turns the network options of a command line into overrides and lays them over the stored
 * options. The caller walks the arguments and offers each one to parse_network_option, where is()
 * recognises the spelling, value_of() fetches the value and moves the caller's index, and a check
 * follows where the option has a restricted form. The result gathers in a NetworkArgs, which
 * apply_network_args later merges into a NetworkOptions. ask_password stands apart and talks to
 * the terminal directly.
 */
#include "cli_network.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "settings/network_settings.h"

namespace pagehaul::cli {

namespace {

// "--name VALUE" or "--name=VALUE"; short options take the next argument.
bool value_of(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value,
              std::string& error) {
  const std::string& arg = args[i];
  // For "--wait=2" and the name "--wait", the equals sign sits at index 6 and the value "2" starts
  // at 7. "--wait=" yields an empty value and still succeeds, leaving the verdict to the option's
  // own check.
  if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  // Tested before the increment below, so i never leaves the list. The next argument is taken
  // whatever it looks like, even with a leading dash.
  if (i + 1 >= args.size()) {
    error = name + " needs a value";
    return false;
  }
  value = args[++i];
  return true;
}

// Matches the bare name, or a long name directly followed by "=". Since that next character must
// be "=", "--user-agent" is not mistaken for "--user" and the order of the branches below does not
// matter. Short names have no "=" form, so "-U=x" does not match.
bool is(const std::string& arg, const char* name) {
  const std::string n(name);
  return arg == n ||
         (arg.size() > n.size() && arg.compare(0, n.size(), n) == 0 && arg[n.size()] == '=' && n.rfind("--", 0) == 0);
}

}  // namespace

// On kNotMine, i, out and error are left as they were, so the caller can try the argument
// elsewhere. On kTaken, i rests on the last argument used and the caller's own loop steps past it.
// error must be empty on entry, because the final result is judged by it.
Taken parse_network_option(const std::vector<std::string>& args, std::size_t& i, NetworkArgs& out, std::string& error) {
  const std::string& arg = args[i];
  std::string v;
  auto take = [&](const char* name) { return value_of(args, i, name, v, error); };
  auto bad = [&](const std::string& text) {
    error = text;
    return Taken::kError;
  };
  if (is(arg, "--robots") || arg == "-e") {
    const bool execute = arg == "-e";
    if (!take(execute ? "-e" : "--robots")) return Taken::kError;
    if (execute) {
      // wget's "-e robots=off"; no other command is known here.
      if (v.rfind("robots=", 0) != 0) return bad("-e takes robots=on|off only, not '" + v + "'");
      // Drops the seven characters of "robots=", so "robots=off" goes on as "off" and shares the
      // check of --robots.
      v = v.substr(7);
    }
    const auto on = parse_switch(v);
    if (!on) return bad("--robots takes on or off, not '" + v + "'");
    out.robots = *on;
  } else if (is(arg, "--user-agent") || arg == "-U") {
    if (!take(arg == "-U" ? "-U" : "--user-agent")) return Taken::kError;
    if (!is_usable_user_agent(v)) return bad("--user-agent takes one line of printable text (at most 512 bytes)");
    out.user_agent = v;
  } else if (is(arg, "--connections-per-host")) {
    if (!take("--connections-per-host")) return Taken::kError;
    const auto n = parse_count(v, 1, kMaxConnectionsPerHost);
    if (!n)
      return bad("--connections-per-host takes 1.." + std::to_string(kMaxConnectionsPerHost) + ", not '" + v + "'");
    out.connections_per_host = *n;
  } else if (is(arg, "--wait") || arg == "-w") {
    // The spelling actually typed is passed on, so that value_of compares against the right name
    // and a missing value is reported under it.
    if (!take(arg == "-w" ? "-w" : "--wait")) return Taken::kError;
    const auto s = parse_seconds(v, kMaxWaitSeconds);
    if (!s) return bad("--wait takes seconds (0.." + std::to_string(kMaxWaitSeconds) + "), not '" + v + "'");
    out.wait = *s;
  } else if (arg == "--random-wait") {
    out.random_wait = true;
  } else if (is(arg, "--limit-rate")) {
    if (!take("--limit-rate")) return Taken::kError;
    const auto r = parse_rate(v);
    if (!r) return bad("--limit-rate takes bytes per second with k or m (200k, 1.5m), not '" + v + "'");
    out.limit_rate = *r;
  } else if (is(arg, "--tries") || arg == "-t") {
    if (!take(arg == "-t" ? "-t" : "--tries")) return Taken::kError;
    // "inf" becomes 0, so both ways of asking for no limit reach NetworkOptions as the same
    // number.
    const auto n = v == "inf" ? std::optional<int>(0) : parse_count(v, 0, kMaxTries);
    if (!n) return bad("--tries takes 0.." + std::to_string(kMaxTries) + " or inf (0 = no limit), not '" + v + "'");
    out.tries = *n;
  } else if (is(arg, "--timeout") || arg == "-T") {
    if (!take(arg == "-T" ? "-T" : "--timeout")) return Taken::kError;
    const auto n = parse_count(v, 1, kMaxIdleTimeoutSeconds);
    if (!n)
      return bad("--timeout takes whole seconds 1.." + std::to_string(kMaxIdleTimeoutSeconds) + ", not '" + v + "'");
    out.timeout = *n;
  } else if (is(arg, "--header")) {
    if (!take("--header")) return Taken::kError;
    const std::size_t colon = v.find(':');
    // A colon at position 0 would mean a header without a name. A carriage return or line feed
    // would end the header line early and start another one in the request. "X-A:" with nothing
    // after the colon passes.
    if (colon == std::string::npos || colon == 0 || v.find_first_of("\r\n") != std::string::npos)
      return bad("--header takes 'Name: value' on one line, not '" + v + "'");
    out.headers.push_back(v);
  } else if (is(arg, "--user")) {
    if (!take("--user")) return Taken::kError;
    out.user = v;
  } else if (is(arg, "--password")) {
    if (!take("--password")) return Taken::kError;
    out.password = v;
  } else if (arg == "--ask-password") {
    out.ask_password = true;
  } else if (arg == "--netrc") {
    out.netrc = true;
  } else if (is(arg, "--load-cookies")) {
    if (!take("--load-cookies")) return Taken::kError;
    out.load_cookies = v;
  } else if (is(arg, "--save-cookies")) {
    if (!take("--save-cookies")) return Taken::kError;
    out.save_cookies = v;
  } else if (is(arg, "--ca-certificate")) {
    if (!take("--ca-certificate")) return Taken::kError;
    out.ca_certificate = v;
  } else if (is(arg, "--ca-directory")) {
    if (!take("--ca-directory")) return Taken::kError;
    out.ca_directory = v;
  } else if (arg == "--no-check-certificate") {
    out.no_check_certificate = true;
  } else {
    return Taken::kNotMine;
  }
  if (error.empty()) out.any = true;
  return error.empty() ? Taken::kTaken : Taken::kError;
}

// An optional replaces the stored value just when it was given, so an explicit "--tries 0" counts
// while an absent one changes nothing. Headers, netrc, cookie file and certificate fields are
// assigned regardless, so whatever the stored options held there is dropped. ask_password,
// save_cookies and any are not carried over and stay with the caller.
NetworkOptions apply_network_args(NetworkOptions o, const NetworkArgs& a) {
  if (a.robots) o.robots = *a.robots;
  if (a.user_agent) o.user_agent = *a.user_agent;
  if (a.connections_per_host) o.connections_per_host = *a.connections_per_host;
  if (a.wait) o.wait_seconds = *a.wait;
  if (a.random_wait) o.random_wait = *a.random_wait;
  if (a.limit_rate) o.limit_rate = *a.limit_rate;
  if (a.tries) o.tries = *a.tries;
  if (a.timeout) o.idle_timeout_seconds = *a.timeout;
  o.headers = a.headers;
  if (a.user) o.user = *a.user;
  if (a.password) o.password = *a.password;
  o.netrc = a.netrc;
  o.load_cookies = a.load_cookies;
  o.ca_certificate = a.ca_certificate;
  o.ca_directory = a.ca_directory;
  o.check_certificate = !a.no_check_certificate;
  return o;
}

bool ask_password(const std::string& prompt, std::string& password) {
  // The controlling terminal is opened by name, so the question works even when standard input or
  // output is redirected.
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  termios saved{};
  const bool is_tty = ::tcgetattr(fd, &saved) == 0;
  if (is_tty) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // With ECHO off the Enter key would show nothing either; ECHONL still echoes the newline, so
    // later output starts on a fresh line.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  if (::write(fd, prompt.data(), prompt.size()) < 0) {
    // Nothing to do: the answer is read all the same.
  }
  password.clear();
  char c = 0;
  bool ok = false;
  while (::read(fd, &c, 1) == 1) {
    if (c == '\n') {
      ok = true;
      break;
    }
    password += c;
  }
  // Must come before the close, as it needs the descriptor; without it the user's shell would be
  // left with echo off.
  if (is_tty) ::tcsetattr(fd, TCSAFLUSH, &saved);
  ::close(fd);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  // Just pressing Enter is a valid empty password. Input that ends without a newline counts if
  // something was typed, and fails if nothing was.
  return ok || !password.empty();
}

}  // namespace pagehaul::cli
