/*
 * Decides which route a question takes and builds the connection record the page shows. The saved
 * choice comes from provider.json, and is combined with both login states and the presence of a
 * stored key. Saving and loading go through the same folder lookup and the same names, so what one
 * writes the other can read.
 */
#include "agent/provider.hpp"

#include <cmath>
#include <fmt/format.h>
#include <system_error>

#include "agent/api/cost.hpp"
#include "agent/key_store.hpp"
#include "agent/state.hpp"
#include "base/file_store.hpp"
#include "base/lang.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "framework/command_table.hpp"

namespace corvane {

namespace fs = std::filesystem;
using nlohmann::json;

// These names go into provider.json as well as the page's record, so changing one makes choices
// already saved under it unreadable.
std::string_view provider_name(Provider provider) {
  switch (provider) {
    case Provider::claude: return "claude";
    case Provider::chatgpt: return "chatgpt";
    case Provider::apikey: return "apikey";
  }
  return "claude";
}

// Searches provider_name's own spellings, so the match is exact: "Claude" gives none. A new
// enumerator must be added to this list by hand, or its saved name will not be recognised.
std::optional<Provider> provider_from_name(std::string_view name) {
  for (Provider p : {Provider::claude, Provider::chatgpt, Provider::apikey})
    if (provider_name(p) == name) return p;
  return std::nullopt;
}

std::optional<Provider> parse_saved_provider(std::string_view text) {
  auto value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  const json* name = nullptr;
  if (value.is_object()) {
    // nlohmann keeps the last of two equal members without a word, and a file that says a
    // thing twice says nothing sure.
    if (framework::first_repeated_member(text)) return std::nullopt;
    if (!value.contains("provider")) return std::nullopt;
    name = &value["provider"];
  } else if (value.is_array() && value.size() == 1) {
    name = &value[0];
  }
  // ["chatgpt"] gets here with a name and gives chatgpt; ["chatgpt", "x"] or a bare string leaves
  // name null and gives no choice, as does {"provider": 1}.
  if (!name || !name->is_string()) return std::nullopt;
  return provider_from_name(name->get_ref<const std::string&>());
}

std::optional<fs::path> agent_data_dir(const AgentState& state) {
  if (state.settings.data_dir) return state.settings.data_dir;
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return *dir;
}

std::optional<api::ledger_file> agent_ledger(const AgentState& state) {
  auto dir = agent_data_dir(state);
  if (!dir) return std::nullopt;
  // An explicit state folder wins. With only a data folder set, say /tmp/a, the file goes to the
  // sibling /tmp/a-state, apart from the app's own state folder. If no state folder is found, the
  // ledger is still made, just without this path.
  std::optional<fs::path> unsaved;
  if (state.settings.state_dir) unsaved = *state.settings.state_dir / "ledger-unsaved.json";
  else if (state.settings.data_dir) unsaved = fs::path(state.settings.data_dir->native() + "-state") / "ledger-unsaved.json";
  else if (auto home = app_state_dir()) unsaved = *home / "ledger-unsaved.json";
  return api::ledger_file(*dir / "ledger.json", std::move(unsaved));
}

std::optional<Provider> saved_provider(const AgentState& state) {
  auto dir = agent_data_dir(state);
  if (!dir) return std::nullopt;
  file_store store(*dir / "provider.json");
  auto text = store.load();
  // A load that failed and one that found no text both count as no choice, which choose_route then
  // treats as claude.
  if (!text || !*text) return std::nullopt;
  return parse_saved_provider(**text);
}

std::expected<void, std::string> save_provider(const AgentState& state, Provider provider) {
  auto dir = agent_data_dir(state);
  if (!dir) return std::unexpected(std::string(ko_en("저장할 곳을 못 찾았어요", "Couldn't find where to save")));
  std::error_code error;
  // A folder that already exists is no error here.
  fs::create_directories(*dir, error);
  if (error) return std::unexpected(error.message());
  file_store store(*dir / "provider.json");
  // A file that is there but unusable is set aside as .bad rather than overwritten unseen.
  if (auto old = store.load(); !old || (*old && !parse_saved_provider(**old))) store.set_aside();
  // Only the provider is written; other members of the old file, which parsing ignores, are not
  // carried over.
  json saved = {{"provider", provider_name(provider)}};
  if (auto written = store.save(saved.dump()); !written)
    return std::unexpected(fmt::format(
        fmt::runtime(ko_en("고른 연결을 저장하지 못했어요: {}", "Couldn't save the chosen connection: {}")),
        written.error()));
  return {};
}

std::string_view route_name(Route route) {
  switch (route) {
    case Route::cc: return "cc";
    case Route::codex: return "codex";
    case Route::api: return "api";
    case Route::none: break;
  }
  return "none";
}

// Only claude, also the default without a choice, falls back to the key: with cc logged out and a
// key stored, the route is api. A chosen chatgpt whose state is unknown gives none even with a key
// stored, so a question never moves to the key by itself.
Route choose_route(std::optional<Provider> saved, CliState cc, CliState codex, bool has_key) {
  switch (saved.value_or(Provider::claude)) {
    case Provider::chatgpt: return codex == CliState::plan ? Route::codex : Route::none;
    case Provider::apikey: return has_key ? Route::api : Route::none;
    case Provider::claude: break;
  }
  if (cc == CliState::plan) return Route::cc;
  return has_key ? Route::api : Route::none;
}

// Uses the same default as choose_route. For claude, no route means neither a plan nor a key was
// there, so the text names no particular connection.
std::string no_route_text(std::optional<Provider> saved) {
  switch (saved.value_or(Provider::claude)) {
    case Provider::chatgpt: return std::string(ko_en("먼저 ChatGPT 요금제를 연결해 주세요", "Connect your ChatGPT plan first"));
    case Provider::apikey: return std::string(ko_en("먼저 API 키를 넣어 주세요", "Add your API key first"));
    case Provider::claude: break;
  }
  return std::string(ko_en("먼저 AI를 연결해 주세요", "Connect an AI first"));
}

event_payload connection_status_json(const ConnectionStatus& s) {
  event_payload out = event_payload::object();
  out["provider"] = s.provider ? event_payload(provider_name(*s.provider)) : event_payload(nullptr);
  out["cc"] = cli_state_name(s.cc);
  out["codex"] = cli_state_name(s.codex);
  out["keyHint"] = s.key_hint ? event_payload(*s.key_hint) : event_payload(nullptr);
  out["active"] = route_name(s.active);
  // JSON has no NaN or infinity and nlohmann would write null for them; 0.0 keeps this member a
  // number.
  out["monthKrw"] = std::isfinite(s.month_krw) ? s.month_krw : 0.0;
  out["checking"] = {{"cc", s.cc_checking}, {"codex", s.codex_checking}};
  return out;
}

ConnectionStatus connection_status(const AgentState& state) {
  ConnectionStatus status;
  std::optional<std::string> key = state.settings.keys ? read_api_key(*state.settings.keys) : std::nullopt;
  // The counters are read before the states. A start-up check stores its state before it counts
  // down, so a zero here means the state read next is already the new one; the other way round, an
  // old state could be shown as settled.
  status.cc_checking = state.cc_checks.load() > 0;
  status.codex_checking = state.codex_checks.load() > 0;
  status.cc = state.cc_status.copy().state;
  status.codex = state.codex_status.copy().state;
  status.provider = saved_provider(state);
  if (auto ledger = agent_ledger(state)) status.month_krw = ledger->month_spend(api::current_month());
  if (key) status.key_hint = key_hint(*key);
  // Comes last because it needs the choice and both states filled in above. The key itself stays
  // out of the record; only its presence and its hint are used.
  status.active = choose_route(status.provider, status.cc, status.codex, key.has_value());
  return status;
}

}  // namespace corvane
