#pragma once
// The user's provider choice (provider.json), the route a question takes from it, and the
// connection record the page's connection commands answer with.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent/api/cost.hpp"
#include "agent/login.hpp"
#include "base/event_sink.hpp"

namespace corvane {

struct AgentState;

enum class Provider { claude, chatgpt, apikey };
std::string_view provider_name(Provider provider);
std::optional<Provider> provider_from_name(std::string_view name);

// provider.json's text read strictly: {"provider": name} (other members ignored, the member once,
// nothing but white space after it) or ["name"]. Anything else is no choice.
std::optional<Provider> parse_saved_provider(std::string_view text);

// The folder the agent keeps its files in (provider.json, ledger.json, cc/, codex/).
std::optional<std::filesystem::path> agent_data_dir(const AgentState& state);
// The month's ledger in the agent's folder, its unsaved spend in the state folder; none when the
// data folder cannot be resolved.
std::optional<api::ledger_file> agent_ledger(const AgentState& state);
std::optional<Provider> saved_provider(const AgentState& state);
// set_provider's file work; the error is the user's text.
std::expected<void, std::string> save_provider(const AgentState& state, Provider provider);

enum class Route { cc, codex, api, none };
std::string_view route_name(Route route);  // "cc", "codex", "api", "none"

// Where a question goes from the saved choice, the two login states and whether a key is stored.
Route choose_route(std::optional<Provider> saved, CliState cc, CliState codex, bool has_key);
// The nolink text for a question with no route (by ui_english).
std::string no_route_text(std::optional<Provider> saved);

struct ConnectionStatus {
  std::optional<Provider> provider;
  CliState cc = CliState::missing;
  CliState codex = CliState::missing;
  std::optional<std::string> key_hint;
  Route active = Route::none;
  double month_krw = 0;
  // A sign-in check of that agent is running: its state may be about to change.
  bool cc_checking = false;
  bool codex_checking = false;
};
event_payload connection_status_json(const ConnectionStatus& status);

// Reads the keyring: blocking, never on the UI thread.
ConnectionStatus connection_status(const AgentState& state);

}  // namespace corvane
