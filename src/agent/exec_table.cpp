// The executor's dispatch table: tool name → body. Bodies read their arguments leniently and
// turn every failure into an outcome with ok false.
#include <fmt/format.h>

#include <map>

#include "agent/approvals.hpp"
#include "agent/args.hpp"
#include "agent/blocking.hpp"
#include "agent/exec.hpp"

namespace corvane {

namespace {

using body_result = asio::awaitable<ToolOutcome>;

ToolOutcome unavailable(std::string_view name) {
  return text_outcome(false, fmt::format("'{}' 기능은 이 PC에서 쓸 수 없어요.", name));
}

// Tools whose bodies live in later parts of the app: named, dispatched, and refused plainly
// until they land.
body_result not_yet(TurnContext&, const ToolCall& call) { co_return unavailable(call.name); }

// Tools that reach the app's managed stores refuse first when the turn has no app.
body_result app_bound_not_yet(TurnContext& turn, const ToolCall& call) {
  if (turn.app == nullptr) co_return text_outcome(false, std::string(kAppNotReady));
  co_return unavailable(call.name);
}

body_result delete_path(TurnContext&, const ToolCall& call) {
  if (!path_names_something(get_str_arg(call.input, "path"))) co_return text_outcome(false, "그 파일이 없어요.");
  co_return unavailable(call.name);
}

body_result escalate(TurnContext&, const ToolCall&) { co_return text_outcome(true, "더 깊게 생각할게요."); }

body_result cant_do(TurnContext&, const ToolCall&) {
  co_return text_outcome(false,
                         "Corvane은 아직 이 일을 못 해요. 사용자에게 한 줄로 '…은 아직 못 해요'라고 말하고, 대신 할 수 있는 "
                         "게 있으면(클립보드 복사·붙여넣기) 짧게 덧붙이세요.");
}

const std::map<std::string_view, tool_body, std::less<>> kBodies = {
    {"capture_screen", not_yet},
    {"open_app", not_yet},
    {"open_path", app_bound_not_yet},
    {"open_url", app_bound_not_yet},
    {"find_files", not_yet},
    {"list_dir", not_yet},
    {"read_file", not_yet},
    {"write_file", not_yet},
    {"make_xlsx", not_yet},
    {"make_docx", not_yet},
    {"make_hwpx", not_yet},
    {"make_pptx", not_yet},
    {"move_path", not_yet},
    {"rename_path", not_yet},
    {"delete_path", delete_path},
    {"run_command", not_yet},
    {"set_timer", app_bound_not_yet},
    {"set_reminder", app_bound_not_yet},
    {"todo_add", app_bound_not_yet},
    {"todo_list", app_bound_not_yet},
    {"todo_done", app_bound_not_yet},
    {"copy_text", not_yet},
    {"paste_text", not_yet},
    {"escalate", escalate},
    {"cant_do", cant_do},
};

}  // namespace

tool_body find_tool_body(std::string_view name) {
  auto it = kBodies.find(name);
  return it == kBodies.end() ? nullptr : it->second;
}

}  // namespace corvane
