// The desktop services' page commands, held by the shell only until each service has an area of
// its own (src/services/<name>/): every row here moves to its service's table, with its body.
// Until then each answers "not available yet", on the thread its body will run on.
#include "base/lang.hpp"
#include "shell/shell.hpp"

namespace corvane {

std::vector<framework::command_row> pending_service_commands() {
  using framework::string_arg, framework::number_arg, framework::integer_arg;
  using enum framework::run_on;
  const auto row = [](std::string name, std::vector<framework::arg_spec> args, framework::run_on where) {
    return framework::placeholder_row(std::move(name), std::move(args), where, not_available_yet);
  };
  return {
      // media
      row("media_now", {}, runtime),
      row("media_control", {string_arg("action")}, runtime),
      row("media_lyrics", {string_arg("title"), string_arg("artist"), string_arg("album"), integer_arg("durMs")},
          runtime),
  };
}

}  // namespace corvane
