#pragma once
// The stored network manners (network.ini in the data folder, "key=value"
// lines), kept beside setting.kbv so that the settings record keeps its
// layout: a missing file or key is its default, an unreadable value is its
// default too, unknown keys are kept by nobody and harm nothing. Both front
// ends read and write the same file. Any thread that owns the data folder.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/network_options.h"

namespace pagehaul {

inline constexpr char kNetworkFileName[] = "network.ini";

std::string network_file_path(const std::string& data_folder);
// The stored manners on top of the defaults (robots on, the program's agent,
// 4 connections per host, no wait, no rate limit, 3 tries, 16 s time-out).
NetworkOptions load_network_settings(const std::string& data_folder);
// Writes the stored keys of options (robots, user-agent, connections-per-host,
// wait, random-wait, limit-rate, tries, timeout); written beside and renamed over.
bool store_network_settings(const std::string& data_folder, const NetworkOptions& options);

// Value readers shared by the file, the command line and the settings dialog.
// Each answers nullopt for text it does not take.
// "200k", "1.5m", "50000": bytes per second (k = 1024, m = 1048576).
std::optional<int64_t> parse_rate(const std::string& text);
// Seconds, with an optional fraction: "1", "0.5"; 0..limit.
std::optional<double> parse_seconds(const std::string& text, int limit);
// A whole number in lo..hi.
std::optional<int> parse_count(const std::string& text, int lo, int hi);
// "on"/"off" (also yes/no, 1/0).
std::optional<bool> parse_switch(const std::string& text);
// A rate as the file and the settings show it: "0", "200k", "2m", "1500".
std::string rate_text(int64_t bytes_per_second);
std::string seconds_text(double seconds);
// A User-Agent is one line of printable text, at most 512 bytes.
bool is_usable_user_agent(const std::string& text);

}  // namespace pagehaul
