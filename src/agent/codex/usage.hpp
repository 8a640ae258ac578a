#pragma once
// The ChatGPT plan's usage as Codex last wrote it into its session logs: the log of the question's
// thread (else the newest), read from its end for the newest rate-limit line.
#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::codex {

// The folder's entries, newest first by Codex's naming: file names in descending byte order. An
// unreadable folder gives none.
std::vector<std::filesystem::path> list_dir_sorted(const std::filesystem::path& folder);

// How far the search for a log may go, however many logs Codex keeps.
inline constexpr std::size_t session_search_budget = 3000;
inline constexpr int session_search_depth = 4;
inline constexpr std::size_t session_tail_bytes = 65536;

// The first log (".jsonl", up to four folders down) whose name holds the thread id, or without
// one the first log met; `fallback` keeps the first log met either way. Each entry looked at
// costs one from `budget`; at 0 the whole search ends.
std::optional<std::filesystem::path> find_session_log(const std::filesystem::path& folder, int depth,
                                                      const std::optional<std::string>& thread_id,
                                                      std::optional<std::filesystem::path>& fallback,
                                                      std::size_t& budget);

// The first "rate_limits" object, depth first, members in key order.
const nlohmann::json* find_rate_limits(const nlohmann::json& value);

// The larger of the primary and secondary windows' used percentage, rounded, from the newest
// usable rate-limit line of a log's tail (any bytes: it may start inside a line or a character).
std::optional<double> usage_from_log_tail(std::string_view tail);

// usage_from_log_tail over the last 64 KiB of the log. Blocking; every failure gives none.
std::optional<double> read_codex_usage(const std::filesystem::path& sessions_dir,
                                       const std::optional<std::string>& thread_id);

}  // namespace corvane::codex
