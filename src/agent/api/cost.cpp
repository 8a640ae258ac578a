#include "agent/api/cost.hpp"

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/errno_text.hpp"
#include "base/file_store.hpp"
#include "base/guarded.hpp"
#include "base/lang.hpp"
#include "base/log.hpp"

namespace corvane::api {

using nlohmann::json;

namespace {

// The quick model is cheaper up to this many input tokens in one question, this one included.
constexpr std::uint64_t haiku_threshold = 100000;

// Spend that a save could not write, with its month, per ledger file.
struct unsaved_spend {
  std::string month;
  double krw = 0;
};
guarded<std::map<std::filesystem::path, unsaved_spend>> unsaved;

double unsaved_of(const std::filesystem::path& path, std::string_view month) {
  return unsaved.update([&](auto& all) {
    auto it = all.find(path);
    return it != all.end() && it->second.month == month ? it->second.krw : 0.0;
  });
}

}  // namespace

Prices prices_for(const ModelUsage& usage) {
  const std::string& model = usage.model;
  if (model.find("haiku") != std::string::npos) {
    const TokenCounts& c = usage.counts;
    // Summed without wrapping: a sum past the range is certainly above the threshold.
    const std::uint64_t cached = c.cache_read > UINT64_MAX - c.cache_creation ? UINT64_MAX : c.cache_read + c.cache_creation;
    const std::uint64_t total = c.input > UINT64_MAX - cached ? UINT64_MAX : c.input + cached;
    return total <= haiku_threshold ? Prices{0.1, 0.5} : Prices{0.5, 2.5};
  }
  if (model.find("sonnet") != std::string::npos) return {2.0, 10.0};
  if (model.find("opus") != std::string::npos) return {4.0, 20.0};
  return {2.0, 10.0};
}

double turn_cost_krw(std::span<const ModelUsage> usage, double krw_rate) {
  double total = 0;
  for (const ModelUsage& u : usage) {
    const Prices p = prices_for(u);
    const TokenCounts& c = u.counts;
    const double dollars = (static_cast<double>(c.input) * p.input + static_cast<double>(c.cache_read) * p.input * 0.1 +
                            static_cast<double>(c.cache_creation) * p.input * 1.25 +
                            static_cast<double>(c.output) * p.output) /
                           1000000.0;
    total += dollars * krw_rate;
  }
  return total;
}

Ledger parse_ledger(std::string_view text) {
  json value = json::parse(text, nullptr, false);
  if (!value.is_object()) return {};
  auto month = value.find("month");
  auto krw = value.find("krw");
  if (month == value.end() || !month->is_string() || krw == value.end() || !krw->is_number()) return {};
  return {month->get<std::string>(), krw->get<double>()};
}

std::string ledger_json(const Ledger& ledger) {
  nlohmann::ordered_json out = {{"month", ledger.month},
                                {"krw", std::isfinite(ledger.krw) ? nlohmann::ordered_json(ledger.krw) : nullptr}};
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string current_month() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m", &local);
  return text;
}

Ledger ledger_file::read() const {
  file_store store(path_);
  auto text = store.load();
  if (!text || !*text) return {};
  return parse_ledger(**text);
}

double ledger_file::month_spend(std::string_view month) const {
  Ledger ledger = read();
  return (ledger.month == month ? ledger.krw : 0) + unsaved_of(path_, month);
}

ledger_update ledger_file::add(double cost, std::string_view month) const {
  file_store store(path_);
  Ledger ledger;
  auto text = store.load();
  if (text && *text) {
    ledger = parse_ledger(**text);
    // Keep what could not be read beside the new file instead of overwriting it unseen.
    if (ledger.month.empty()) store.set_aside();
  } else if (!text) {
    store.set_aside();
  }
  // Unsaved spend of an earlier month is dropped with that month, as the file's total would be.
  const double added = cost + unsaved_of(path_, month);
  const double total = (ledger.month == month ? ledger.krw : 0) + added;
  std::error_code error;
  std::filesystem::create_directories(path_.parent_path(), error);
  auto saved = store.save(ledger_json({std::string(month), total}));
  if (saved) {
    unsaved.update([&](auto& all) { all.erase(path_); });
    return {total, std::nullopt};
  }
  log_line("지출 기록을 못 썼어요: " + saved.error());
  unsaved.update([&](auto& all) { all[path_] = {std::string(month), added}; });
  const int cause = store.last_error() ? store.last_error() : error.value();
  return {total, fmt::format(fmt::runtime(ko_en("이번 달 사용액을 저장하지 못했어요: {} ({}). 다음에 저장할 때 더해 둘게요.",
                                                "Couldn't save this month's spend: {} ({}). It will be added at the next save.")),
                             path_.native(), cause ? write_failure_reason(cause) : saved.error())};
}

}  // namespace corvane::api
