#pragma once
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>

namespace corvane {

// The screen-control tools: advertised to no agent, gated by the bridge until the turn runs on
// the deeper model, run inside a screen-control job by the executor.
bool is_control_tool(std::string_view name);

// {"description", "input_schema": {"properties", "required", "type": "object"}, "name"}.
nlohmann::json tool_def(std::string_view name, std::string_view description, nlohmann::json properties,
                        std::initializer_list<std::string_view> required);

// The 25 tools the agents are told about, built afresh on every call in their fixed order.
// Nothing in it depends on state or the interface language.
nlohmann::json tool_catalogue();

}  // namespace corvane
