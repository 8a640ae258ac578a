#pragma once
#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/contract/tool_call.hpp"
#include "tools/contract/turn.hpp"

namespace corvane {

// A tool body: reads its own arguments leniently and never throws on bad input.
using tool_body = asio::awaitable<ToolOutcome> (*)(TurnContext& turn, const ToolCall& call);

// What the agents are told about an advertised tool.
struct tool_schema {
  std::string description;
  nlohmann::json properties = nlohmann::json::object();
  std::vector<std::string_view> required;
};

// The argument a progress label names, if any, in place of its "{}".
enum class label_fill : std::uint8_t { none, path, name, what };

struct progress_label {
  std::string ko;
  std::string en;
  label_fill fill = label_fill::none;
};

// When a call must be confirmed by the user before its body runs.
enum class ask_when : std::uint8_t {
  never,
  always,
  dangerous_command,  // the "command" argument deletes or removes something
  confirm_on,         // only while the user keeps confirmations on
  overwriting,        // confirmations on and the "path" argument names something already
};

struct approval_rule {
  ask_when when = ask_when::never;
  std::string ko;  // the question's title
  std::string en;
  std::string (*detail)(const nlohmann::json& input) = nullptr;
};

// One tool: everything the catalogue, the island's label, the approvals and the executor know
// about it.
struct tool_row {
  std::string_view name;
  std::optional<tool_schema> schema;  // absent: told to no agent (the control tools)
  progress_label label;
  approval_rule approval;
  // A control tool's calls run inside the turn's screen-control job instead of a body of their
  // own; such tools are told to no agent. Every other row's body is found by its name
  // (find_tool_body): the rows name no body, so what reads only the rows, such as the tool
  // server's list, links none of the bodies and none of the libraries they call.
  bool control = false;

  bool is_control() const { return control; }
};

// Every tool, the advertised ones first in the order the agents see them. Built once, on first
// use, and never changed: safe to read from any thread.
std::span<const tool_row> tool_rows();

// The row of a tool name, or null for a name that is no tool.
const tool_row* find_tool_row(std::string_view name);

// The body of a tool's row, or null for a name that is no tool and for the control tools,
// which have none of their own. Defined with the bodies (tool_bodies.cpp).
tool_body find_tool_body(std::string_view name);

// The file or folder a call acts on, resolved once, or the text that ends the call unasked.
using path_target = std::expected<std::string, std::string> (*)(const TurnContext& turn, const ToolCall& call);

// Set for tools whose "path" argument is not the path they change as passed: the executor puts
// the resolved path in the call's "path" before asking, so that the check, the question and the
// body all name one file. Null for every other tool. Defined with the bodies, for the same
// reason as find_tool_body.
path_target find_tool_target(std::string_view name);

}  // namespace corvane
