#include "agent/codex/usage.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>

#include "base/json_nesting.hpp"
#include "base/utf8.hpp"

namespace corvane::codex {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<fs::path> list_dir_sorted(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code error;
  fs::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) out.push_back(it->path());
  std::sort(out.begin(), out.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() > b.filename().native(); });
  return out;
}

std::optional<fs::path> find_session_log(const fs::path& folder, int depth, const std::optional<std::string>& thread_id,
                                         std::optional<fs::path>& fallback, std::size_t& budget) {
  for (const auto& path : list_dir_sorted(folder)) {
    if (budget == 0) return std::nullopt;
    --budget;
    std::error_code error;
    if (fs::is_directory(path, error)) {
      if (depth < session_search_depth)
        if (auto found = find_session_log(path, depth + 1, thread_id, fallback, budget)) return found;
      continue;
    }
    if (path.extension() != ".jsonl") continue;
    if (!fallback) {
      fallback = path;
      if (!thread_id) return path;
    }
    if (thread_id && path.filename().native().find(*thread_id) != std::string::npos) return path;
  }
  return std::nullopt;
}

const json* find_rate_limits(const json& value) {
  if (value.is_object()) {
    if (auto it = value.find("rate_limits"); it != value.end() && it->is_object()) return &*it;
    for (const auto& [key, member] : value.items())
      if (const json* found = find_rate_limits(member)) return found;
  } else if (value.is_array()) {
    for (const auto& element : value)
      if (const json* found = find_rate_limits(element)) return found;
  }
  return nullptr;
}

namespace {

std::optional<double> used_percent(const json& limits, std::string_view window) {
  auto it = limits.find(window);
  if (it == limits.end() || !it->is_object()) return std::nullopt;
  auto used = it->find("used_percent");
  if (used == it->end() || !used->is_number()) return std::nullopt;
  return used->get<double>();
}

std::optional<std::string> read_tail(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  const std::streamoff start = size > std::streamoff(session_tail_bytes) ? size - std::streamoff(session_tail_bytes) : 0;
  in.seekg(start);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size - start), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<double> usage_from_log_tail(std::string_view tail) {
  // The tail may start inside a line, or inside a character: that first piece simply never parses.
  const std::string text = utf8::lossy(tail);
  std::string_view rest(text);
  if (rest.ends_with('\n')) rest.remove_suffix(1);
  for (;;) {
    const std::size_t cut = rest.rfind('\n');
    std::string_view line = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A line nested far past Codex's few levels is passed over unread: the search for the
    // member goes down level by level and would run out of stack.
    if (line.find("rate_limits") != std::string_view::npos && json_nesting_within(line)) {
      auto value = json::parse(line, nullptr, false);
      if (const json* limits = value.is_discarded() ? nullptr : find_rate_limits(value)) {
        auto primary = used_percent(*limits, "primary");
        auto secondary = used_percent(*limits, "secondary");
        if (primary || secondary) return std::round(std::max(primary.value_or(0), secondary.value_or(0)));
      }
    }
    if (cut == std::string_view::npos) break;
    rest = rest.substr(0, cut);
  }
  return std::nullopt;
}

std::optional<double> read_codex_usage(const fs::path& sessions_dir, const std::optional<std::string>& thread_id) {
  std::optional<fs::path> fallback;
  std::size_t budget = session_search_budget;
  std::optional<fs::path> log = find_session_log(sessions_dir, 0, thread_id, fallback, budget);
  if (!log) log = fallback;
  if (!log) return std::nullopt;
  auto bytes = read_tail(*log);
  if (!bytes) return std::nullopt;
  return usage_from_log_tail(*bytes);
}

}  // namespace corvane::codex
