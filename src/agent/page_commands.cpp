#include "agent/page_commands.hpp"

#include "agent/state.hpp"
#include "agent/tool_commands.hpp"
#include "base/lang.hpp"
#include "framework/app_handle.hpp"

namespace corvane {
namespace {

using framework::app_handle;
using framework::reply;
using nlohmann::json;

// Without the agent state nothing can be pending or running: both then reply null, as they do
// when nothing waits.
reply answer_confirm_cmd(const json& a, const app_handle& app) {
  if (auto agent = app.state<AgentState>())
    answer_confirm(*agent, a.at("id").get_ref<const std::string&>(), a.at("ok").get<bool>());
  return nullptr;
}

reply stop_job_cmd(const json&, const app_handle& app) {
  if (auto agent = app.state<AgentState>()) {
    app_handle sink = app;
    stop_job(*agent, &sink);
  }
  return nullptr;
}

framework::command_row not_built(std::string name, std::vector<framework::arg_spec> args, framework::run_on where) {
  return framework::placeholder_row(std::move(name), std::move(args), where, not_available_yet);
}

}  // namespace

std::vector<framework::command_row> agent_commands() {
  using framework::bool_arg, framework::string_arg, framework::number_arg, framework::string_list_arg,
      framework::optional;
  using enum framework::run_on;
  return {
      {"answer_confirm", {string_arg("id"), bool_arg("ok")}, answer_confirm_cmd},
      {"stop_job", {}, stop_job_cmd},
      // The providers' commands, each on the thread its body will run on once it is built.
      not_built("ask",
                {string_arg("text"), bool_arg("screen"), string_list_arg("files"), optional(bool_arg("confirmOn")),
                 optional(number_arg("krwRate"))},
                runtime),
      not_built("reset_chat", {}, runtime),
      not_built("set_provider", {string_arg("provider")}, runtime),
      not_built("get_connection", {}, ui),
      not_built("recheck_cc", {}, runtime),
      not_built("recheck_codex", {}, runtime),
      not_built("connect_cc", {}, ui),
      not_built("connect_codex", {}, ui),
      not_built("set_api_key", {string_arg("key")}, ui),
      not_built("clear_api_key", {}, ui),
  };
}

}  // namespace corvane
