/*
 * Describes what one command line asks for, together with the numbers and the text by which the
 * program answers. Options starts out as a plain download of one page with all kinds, and
 * parse_options overwrites the parts named on the line, refusing combinations that contradict each
 * other. The network part is nested as a NetworkArgs and filled by its own parser. The exit
 * constants and kUsage state the same contract, once for the code and once for the reader, so they
 * have to change together.
 */
#pragma once
// Command-line options of pagehaul-cli.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli_network.h"
#include "engine/layout.h"

namespace pagehaul::cli {

// What a successful parse guarantees, help and version aside: kDownload comes with a non-empty
// address and the other modes with an empty one, json is set just for kSearch, quiet and verbose
// are not both on, and single_file goes with kDownload. For kHelp and kVersion the parser returns
// early, so the other fields may be in any state and should not be relied on.
struct Options {
  // A run has exactly one mode. kDownload is the one without an option of its own: it applies when
  // no other mode was asked for.
  enum class Mode { kDownload, kBatch, kResume, kShowSettings, kSetSettings, kSearch, kReindex, kHelp, kVersion };
  Mode mode = Mode::kDownload;
  // The argument as typed; the parser does not look at its scheme or length. Empty means none was
  // given.
  std::string address;     // kDownload
  // Kept as typed. The parser does not open it, so a missing file shows up only when the list is
  // read.
  std::string batch_file;  // kBatch
  // Ranges from 0 to 10: "--depth 7" stores 7 and "--depth unlimited" stores 10. Code that counts
  // levels has to treat 10 as no limit and not as ten levels.
  int depth = 0;           // depth box index, 10 = unlimited
  // The slots follow the order pages, text, pictures, music, flash, video. Giving --kinds switches
  // all of them off before ticking the named ones, so "--kinds text" leaves slot 1 alone on.
  std::array<bool, 6> kinds{true, true, true, true, true, true};
  // An empty value on the command line is refused, so an empty string here can only mean the
  // option was absent.
  std::string data_dir;              // empty = the standard data folder
  // Set by both spellings of the option, and an empty folder is refused for either, which keeps
  // empty free to mean not given.
  std::string directory_prefix;      // -P: save root for this run; empty = the stored one
  // Also switched on by -c, since continuing a file means accepting that it was downloaded before.
  bool yes = false;                  // --yes, --update, -N: an address downloaded before is updated in place
  // Refused together with --depth, even at 0, and with every option that picks another mode.
  bool single_file = false;          // -c, --continue: the address is one file, continued where a run left it
  bool quiet = false;                // -q: nothing unless something failed
  bool verbose = false;              // -v: also why each file failed
  bool resume = false;               // --resume: work off the list left pending
  bool classic_timing = false;       // --classic-timing: the classic fixed waits, this run
  // Empty when the option was absent, so the stored layout can be told from one chosen for this
  // run; a plain default value would hide that difference.
  std::optional<SaveLayout> layout;  // --layout: this run's layout of the copy
  // A list of pairs and not a map, so repeated keys are kept in the order typed: "--set threads=2
  // --set threads=3" gives two entries. The parser checks just that a key is there, not that it is
  // known or that its value is in range.
  std::vector<std::pair<std::string, std::string>> settings;  // --set KEY=VALUE, in order
  // One argument, with any quotes that survived the shell still inside, since they mark a phrase.
  // It may be empty, as the parser does not refuse that.
  std::string query;                                          // kSearch
  // Refused with any other mode instead of being ignored, so a script does not wait for JSON that
  // never comes.
  bool json = false;                                          // --json: kSearch prints JSON
  // Filled by parse_network_option, which works on the same argument index. Its values are
  // overrides and not final settings: apply_network_args has to lay them over the stored options.
  NetworkArgs network;                                        // manners, headers, logins, cookies, certificates
};

// Exit statuses, as --help and the man page state them.
inline constexpr int kExitAllSaved = 0;
// By the help text this is also the answer of --search when no page matches, so a script can test
// for a hit as it would with grep.
inline constexpr int kExitRefused = 1;  // nothing was started
// Kept apart from 1, so a script can tell a mistyped option from an address that was refused.
inline constexpr int kExitUsage = 2;
// For example, the page itself was saved but one of its pictures failed.
inline constexpr int kExitSomeFailed = 3;   // start pages saved, some files not
// In a list run each listed address counts as a start page, so one that cannot be fetched gives
// this status and not 3.
inline constexpr int kExitStartFailed = 4;  // a start page could not be fetched or saved
// The shell's convention of 128 plus the signal number, with SIGINT being 2. The help text gives
// the same status for SIGTERM, which by that convention alone would be 143.
inline constexpr int kExitInterrupted = 130;

// Adjacent literals join into one string, so each line needs its own "\n" and a missing one runs
// two lines together. Limits and defaults are written out by hand here, while the parser takes
// some from constants: the 1..16 of --connections-per-host has to follow kMaxConnectionsPerHost,
// and the kinds have to match the names parse_options accepts. A new option needs its entry here
// as well as its branch in the parser.
inline constexpr char kUsage[] =
    "Usage: pagehaul-cli [options] ADDRESS\n"
    "       pagehaul-cli [options] --batch FILE\n"
    "       pagehaul-cli [options] --resume\n"
    "       pagehaul-cli [--data-dir DIR] --settings\n"
    "       pagehaul-cli [--data-dir DIR] --set KEY=VALUE [--set KEY=VALUE ...]\n"
    "       pagehaul-cli [--data-dir DIR] [-P DIR] [--json] --search QUERY\n"
    "       pagehaul-cli [--data-dir DIR] [-P DIR] --reindex\n"
    "\n"
    "Downloads a web page with its pictures and other files, and follows its\n"
    "same-site links to the chosen depth.\n"
    "\n"
    "Options:\n"
    "  --depth N          link levels to follow: 0..9 or 'unlimited' (default 0)\n"
    "  --kinds LIST       comma list of pages,text,pictures,music,flash,video\n"
    "                     (default: all)\n"
    "  --batch FILE       download every address of FILE (one per line), links\n"
    "                     not followed: blank lines, lines of spaces and lines\n"
    "                     beginning with # are skipped, a BOM and white space\n"
    "                     around an address go; --depth is refused with it\n"
    "  --resume           work off the list a killed batch or timed run left\n"
    "                     pending in the data folder\n"
    "  -P, --directory-prefix DIR\n"
    "                     save below DIR for this run (created when missing);\n"
    "                     the stored save root is left as it is\n"
    "  --data-dir DIR     data folder (default: $XDG_DATA_HOME/pagehaul)\n"
    "  -c, --continue     take ADDRESS as one file to download as it is (no\n"
    "                     text, no links, any size) and continue the part an\n"
    "                     earlier run left (Range; If-Range when the server\n"
    "                     gave an ETag or Last-Modified), as wget -c does\n"
    "  -N, --update       update the copy of an address downloaded before, in\n"
    "                     place, without asking: only files the server changed\n"
    "                     are fetched again (If-None-Match, If-Modified-Since)\n"
    "  -y, --yes          answer Yes when asked to download an address again:\n"
    "                     the same update (otherwise asked on a terminal, else\n"
    "                     No)\n"
    "  -q, --quiet        print nothing when every file was saved\n"
    "  -v, --verbose      also print why each file failed (on stderr)\n"
    "  --layout kinds|site\n"
    "                     how the copy is laid out, this run: kinds (default)\n"
    "                     keeps pages in the site folder and files in kind\n"
    "                     folders (css/, picture/ ...) as N_name; site keeps\n"
    "                     the site's own folders and names below\n"
    "                     穗禾网站保存/HOST[:PORT]/; --set layout=kinds|site\n"
    "                     stores the choice for both programs\n"
    "  --classic-timing   this run with the engine's classic fixed waits\n"
    "                     (same files, slower); --set timing=classic|prompt\n"
    "                     stores the choice for both programs\n"
    "\n"
    "Manners (stored in DATA/network.ini, changed in 设置; these change them for\n"
    "this run):\n"
    "  --robots=on|off    obey robots.txt and <meta name=robots content=nofollow>\n"
    "                     for the pages and files found by following links; typed\n"
    "                     and listed addresses are fetched as asked (default on;\n"
    "                     also -e robots=off)\n"
    "  -U, --user-agent AGENT\n"
    "                     the User-Agent of every request (default\n"
    "                     'Mozilla/5.0 (compatible; pagehaul/3.4)')\n"
    "  --connections-per-host N\n"
    "                     transfers to one host at once, 1..16 (default 4)\n"
    "  -w, --wait SECONDS wait between two requests to one host, which are then\n"
    "                     asked one at a time (default 0)\n"
    "  --random-wait      each wait 0.5..1.5 times --wait\n"
    "  --limit-rate RATE  bytes per second for the whole session, k and m\n"
    "                     suffixes (200k, 1.5m; default no limit)\n"
    "  -t, --tries N      tries in all for a transient failure (refused or broken\n"
    "                     connection, time-out, 408 429 500 502 503 504), waiting\n"
    "                     1 s, 2 s, 4 s... or as Retry-After says (up to 300 s);\n"
    "                     0 or inf = no limit (default 3)\n"
    "  -T, --timeout SECONDS\n"
    "                     a transfer without a byte for this long fails\n"
    "                     (default 16)\n"
    "\n"
    "Requests (this run only):\n"
    "  --header 'NAME: VALUE'  an extra request header, repeatable; replaces the\n"
    "                     default Accept-Language: zh-cn when it names it\n"
    "  --user USER, --password PASSWORD, --ask-password\n"
    "                     a login for the hosts of the start addresses (Basic);\n"
    "                     --ask-password reads it without echo on the terminal.\n"
    "                     user:password@ in an address is used for its host.\n"
    "                     Logins are never written to names, logs or history\n"
    "  --netrc            logins from ~/.netrc\n"
    "  --load-cookies FILE, --save-cookies FILE\n"
    "                     cookies in the Netscape cookies.txt form; every session\n"
    "                     has one cookie store of its own that all requests share\n"
    "  --ca-certificate FILE, --ca-directory DIR\n"
    "                     trust these certificates too (SSL_CERT_FILE and\n"
    "                     SSL_CERT_DIR replace the system's, as for openssl)\n"
    "  --no-check-certificate\n"
    "                     do not check server certificates (warned every run)\n"
    "\n"
    "  --settings         print the stored settings\n"
    "  --set KEY=VALUE    change one stored setting; keys:\n"
    "                     save-root, save-mode (site|kind), threads (1..7),\n"
    "                     close (exit|tray), picture-min, picture-max (kb),\n"
    "                     audio-min, audio-max, video-min, video-max (mb;\n"
    "                     0..999, 0 = no limit), picture-name, text-name,\n"
    "                     timing (prompt|classic), layout (kinds|site)\n"
    "  --search QUERY     print the saved pages holding every word of QUERY\n"
    "                     (Chinese by substring; \"a phrase\" in quotes), at\n"
    "                     most 50; exit 0 when one is found, 1 when none is\n"
    "  --json             --search prints a JSON array instead\n"
    "  --reindex          rebuild the search index from the pages saved below\n"
    "                     the save root (as --search does when it is missing\n"
    "                     or damaged)\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "\n"
    "Files go below -P DIR, else the stored save root, else the current folder.\n"
    "On a terminal a progress line on stderr shows pages done and queued, files\n"
    "saved and failed, bytes and rate. Refusals and errors go to stderr.\n"
    "\n"
    "Ctrl-C (or SIGTERM) stops the download softly: no new request starts, those\n"
    "under way get two seconds, the summary follows; a second one ends at once.\n"
    "\n"
    "Exit status:\n"
    "  0    every file was saved\n"
    "  1    nothing was started: the address was refused (too long, not http or\n"
    "       https) or filtered, downloading it again was declined, the data\n"
    "       folder, save root or cookie file is unusable\n"
    "  2    usage error\n"
    "  3    the start pages were saved but some files failed\n"
    "  4    a start page (or a list address) could not be fetched or saved\n"
    "  130  stopped by Ctrl-C or SIGTERM\n";

// Parses argv; on a usage error answers nullopt and sets error.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);

}  // namespace pagehaul::cli
