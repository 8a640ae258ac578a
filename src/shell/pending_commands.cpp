// The desktop services' page commands, held by the shell only until each service has an area of
// its own (src/services/<name>/): every row here moves to its service's table, with its body.
// Until then each answers "not available yet", on the thread its body will run on.
#include "base/lang.hpp"
#include "shell/shell.hpp"

namespace corvane {

std::vector<framework::command_row> pending_service_commands() {
  using framework::string_arg, framework::number_arg;
  using enum framework::run_on;
  const auto row = [](std::string name, std::vector<framework::arg_spec> args, framework::run_on where) {
    return framework::placeholder_row(std::move(name), std::move(args), where, not_available_yet);
  };
  return {
      // reminders
      row("list_reminders", {}, ui),
      row("cancel_reminder", {string_arg("id")}, ui),
      row("extend_reminder", {string_arg("id"), number_arg("minutes")}, ui),
      // todos
      row("list_todos", {}, ui),
      row("toggle_todo", {string_arg("id")}, ui),
      row("remove_todo", {string_arg("id")}, ui),
      // trace
      row("get_trace_roots", {}, ui),
      row("scan_trace", {}, runtime),
      // update
      row("check_update", {}, runtime),
  };
}

}  // namespace corvane
