#include "agent/api/cost.hpp"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/errno_text.hpp"
#include "base/file_store.hpp"
#include "base/guarded.hpp"
#include "base/lang.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"

namespace corvane::api {

using nlohmann::json;

namespace {

// The quick model is cheaper up to this many input tokens in one question, this one included.
constexpr std::uint64_t haiku_threshold = 100000;

// Spend that a save could not write, with its month. `adding`: the total of the save that set out
// to add it, so that a ledger found holding that total already has it.
struct unsaved_spend {
  std::string month;
  double krw = 0;
  std::optional<double> adding;
  // Whether it waits to be added to `ledger` for `month`.
  bool waits_for(const Ledger& ledger, std::string_view for_month) const {
    return month == for_month && !(adding && ledger.month == month && ledger.krw == *adding);
  }
};

// What neither the ledger nor the unsaved file could take, per ledger file, while the app runs.
guarded<std::map<std::filesystem::path, unsaved_spend>> unsaved;

double unsaved_of(const std::filesystem::path& path, std::string_view month) {
  return unsaved.update([&](auto& all) {
    auto it = all.find(path);
    return it != all.end() && it->second.month == month ? it->second.krw : 0.0;
  });
}

void keep_in_memory(const std::filesystem::path& path, std::optional<unsaved_spend> spend) {
  unsaved.update([&](auto& all) {
    if (spend) all[path] = std::move(*spend);
    else all.erase(path);
  });
}

// The unsaved file: {"<ledger path>": {"month", "krw", "adding"?}, …}.
json read_unsaved_file(file_store& store) {
  auto text = store.load();
  if (!text || !*text) return json::object();
  json all = json::parse(**text, nullptr, false);
  return all.is_object() ? all : json::object();
}

std::optional<unsaved_spend> unsaved_in_file(const std::optional<std::filesystem::path>& file,
                                             const std::filesystem::path& ledger) {
  if (!file) return std::nullopt;
  file_store store(*file);
  json all = read_unsaved_file(store);
  auto it = all.find(ledger.native());
  if (it == all.end() || !it->is_object()) return std::nullopt;
  auto month = it->find("month");
  auto krw = it->find("krw");
  if (month == it->end() || !month->is_string() || krw == it->end() || !krw->is_number()) return std::nullopt;
  unsaved_spend spend{month->get<std::string>(), krw->get<double>(), std::nullopt};
  if (auto adding = it->find("adding"); adding != it->end() && adding->is_number()) spend.adding = adding->get<double>();
  return spend;
}

// Puts the ledger's entry in the unsaved file, or takes it out (none): whether the file took it.
// `before_swap` runs once the new file is written, before it takes the old one's place.
bool write_unsaved_file(const std::filesystem::path& file, const std::filesystem::path& ledger,
                        const std::optional<unsaved_spend>& spend, std::function<void()> before_swap = {}) {
  if (!make_private_folder(file.parent_path())) return false;
  file_store store(file);
  store.sweep_temporaries();
  store.before_swap(std::move(before_swap));
  json all = read_unsaved_file(store);
  if (spend) {
    json entry = {{"month", spend->month}, {"krw", spend->krw}};
    if (spend->adding) entry["adding"] = *spend->adding;
    all[ledger.native()] = std::move(entry);
  } else {
    if (!all.contains(ledger.native())) return true;
    all.erase(ledger.native());
  }
  return bool(store.save(all.dump(-1, ' ', false, json::error_handler_t::replace)));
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
  auto kept = unsaved_in_file(unsaved_, path_);
  return (ledger.month == month ? ledger.krw : 0) + (kept && kept->waits_for(ledger, month) ? kept->krw : 0) +
         unsaved_of(path_, month);
}

ledger_update ledger_file::add(double cost, std::string_view month) const {
  const auto step = [this](std::string_view name) {
    if (step_) step_(name);
  };
  step("begin");
  file_store store(path_);
  // A save killed before its swap left its temporary file beside the ledger.
  store.sweep_temporaries();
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
  const auto kept = unsaved_in_file(unsaved_, path_);
  const double waiting = kept && kept->waits_for(ledger, month) ? kept->krw : 0;
  const double from_memory = unsaved_of(path_, month);
  const double base = ledger.month == month ? ledger.krw : 0;
  // Marked before the save, with all that it adds: a crash before the swap finds the ledger
  // without the marked total and adds the mark's spend; one after it finds the total there and
  // adds nothing.
  const double with_waiting = cost + waiting + from_memory;
  const bool marked = unsaved_ && write_unsaved_file(*unsaved_, path_,
                                                     unsaved_spend{std::string(month), with_waiting, base + with_waiting},
                                                     [&] { step("mark written"); });
  if (marked) step("marked");
  // What waits in the unsaved file but could not be marked stays there for a save that can mark
  // it; the month's total counts it all the same.
  const double in_file = base + (marked ? with_waiting : cost + from_memory);
  const double total = base + with_waiting;
  std::error_code error;
  std::filesystem::create_directories(path_.parent_path(), error);
  store.before_swap([&] { step("ledger written"); });
  auto saved = store.save(ledger_json({std::string(month), in_file}));
  if (saved) {
    step("saved");
    keep_in_memory(path_, std::nullopt);
    if (marked) write_unsaved_file(*unsaved_, path_, std::nullopt, [&] { step("unmark written"); });
    step("done");
    return {total, std::nullopt};
  }
  log_line("지출 기록을 못 썼어요: " + saved.error());
  const int cause = store.last_error() ? store.last_error() : error.value();
  const std::string reason = cause ? write_failure_reason(cause) : saved.error();
  // The mark already holds it all, against a total that the ledger lacks, should this write fail.
  if (unsaved_ && (write_unsaved_file(*unsaved_, path_, unsaved_spend{std::string(month), with_waiting, std::nullopt}) ||
                   marked)) {
    keep_in_memory(path_, std::nullopt);
    return {total, fmt::format(fmt::runtime(ko_en("이번 달 사용액을 저장하지 못했어요: {} ({}). 다음에 저장할 때 더해 둘게요.",
                                                  "Couldn't save this month's spend: {} ({}). It will be added at the next save.")),
                               path_.native(), reason)};
  }
  // What the unsaved file still holds stays counted from there; only the rest waits in memory.
  const double in_memory = cost + from_memory;
  keep_in_memory(path_, unsaved_spend{std::string(month), in_memory, std::nullopt});
  return {total,
          fmt::format(fmt::runtime(ko_en("이번 달 사용액을 저장하지 못했어요: {} ({}). 앱이 켜져 있는 동안만 기억했다가 다음에 저장할 때 "
                                         "더할게요. 그 전에 앱을 끄면 이 {:.0f}원은 기록에서 빠져요.",
                                         "Couldn't save this month's spend: {} ({}). It's kept only while the app runs and added at "
                                         "the next save; quitting before then drops these {:.0f} won from the record.")),
                      path_.native(), reason, in_memory)};
}

}  // namespace corvane::api
