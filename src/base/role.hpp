#pragma once
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace corvane {

struct app_role {};
struct mcp_role {
  std::string pipe_name;
};
// One GET for the app, which keeps libcurl out of its own process (http::fetch_in_helper).
struct http_get_role {};
// "--version" and "--help" alone: a line or two on standard output, no desktop app.
struct version_role {};
struct help_role {};
// "--answer-no" alone: the desktop's key binding for Escape while a confirmation waits folded
// (see platform/desktop_escape.hpp); handed to the running app, never starting one.
struct answer_no_role {};
using role = std::variant<app_role, mcp_role, http_get_role, version_role, help_role, answer_no_role>;

// "--mcp NAME" (exact, case-sensitive, as the first argument) selects the tool server,
// "--http-get" alone the app's HTTP helper, "--version" or "--help" (also "-h") alone their
// answers, "--answer-no" alone its hand-over; every other command line starts the desktop app, which ignores its arguments.
role choose_role(std::span<const std::string_view> args);

// "corvane-tools-{pid}-{8 hex}": the stamp is the clock's sub-second nanoseconds XOR a fixed
// constant, 0 nanoseconds when the clock reads before 1970.
std::string tool_pipe_name(long pid, std::chrono::system_clock::time_point now);
std::string tool_pipe_name();

}  // namespace corvane
