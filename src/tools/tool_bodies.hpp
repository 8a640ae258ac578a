#pragma once
#include <asio/awaitable.hpp>
#include <expected>
#include <string>
#include <string_view>

#include "tools/contract/tool_call.hpp"
#include "tools/contract/turn.hpp"

namespace corvane {

// The refusal of a tool this build cannot do, naming it for the model.
ToolOutcome tool_unavailable(std::string_view name);

// The bodies the registry's rows point at. Each runs on the runtime and sends blocking work to
// the turn's pool.
namespace tool_bodies {

using body_result = asio::awaitable<ToolOutcome>;
using body = body_result (*)(TurnContext& turn, const ToolCall& call);

// Tools whose bodies live in later parts of the app: named, dispatched, and refused plainly
// until they land.
body_result not_yet(TurnContext& turn, const ToolCall& call);

// The reminder, timer and to-do tools reach the app's stores; without an app they refuse.
extern const body set_timer;
extern const body set_reminder;
extern const body todo_add;
extern const body todo_list;
extern const body todo_done;

// The file a document tool's call writes, as the turn's writers resolve it; without writers
// the "path" argument as passed (the body then refuses).
std::expected<std::string, std::string> document_target(const TurnContext& turn, const ToolCall& call);
// The file a write_file call writes: its "path" as passed, or why that name is refused.
std::expected<std::string, std::string> written_file_target(const TurnContext& turn, const ToolCall& call);
// The entry a delete_path call trashes (trash_target).
std::expected<std::string, std::string> trash_target(const TurnContext& turn, const ToolCall& call);

body_result make_docx(TurnContext& turn, const ToolCall& call);
body_result make_hwpx(TurnContext& turn, const ToolCall& call);
body_result make_pptx(TurnContext& turn, const ToolCall& call);
body_result make_xlsx(TurnContext& turn, const ToolCall& call);

body_result capture_screen(TurnContext& turn, const ToolCall& call);
body_result open_app(TurnContext& turn, const ToolCall& call);
body_result copy_text(TurnContext& turn, const ToolCall& call);
body_result paste_text(TurnContext& turn, const ToolCall& call);
body_result open_path(TurnContext& turn, const ToolCall& call);
body_result open_url(TurnContext& turn, const ToolCall& call);
body_result find_files(TurnContext& turn, const ToolCall& call);
body_result list_dir(TurnContext& turn, const ToolCall& call);
body_result read_file(TurnContext& turn, const ToolCall& call);
body_result write_file(TurnContext& turn, const ToolCall& call);
body_result move_path(TurnContext& turn, const ToolCall& call);
body_result rename_path(TurnContext& turn, const ToolCall& call);
body_result delete_path(TurnContext& turn, const ToolCall& call);
body_result run_command(TurnContext& turn, const ToolCall& call);
body_result escalate(TurnContext& turn, const ToolCall& call);
body_result cant_do(TurnContext& turn, const ToolCall& call);

}  // namespace tool_bodies

}  // namespace corvane
