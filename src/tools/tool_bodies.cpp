// The tools' bodies as the registry names them: each reads its arguments leniently and turns
// every failure into an outcome with ok false.
#include "tools/tool_bodies.hpp"

#include <array>
#include <fmt/format.h>
#include <utility>

#include "tools/approvals.hpp"
#include "tools/contract/args.hpp"
#include "tools/contract/blocking.hpp"
#include "base/foreground.hpp"
#include "tools/bodies/apps.hpp"
#include "tools/bodies/capture.hpp"
#include "tools/bodies/clipboard.hpp"
#include "tools/bodies/command.hpp"
#include "tools/executor.hpp"
#include "tools/overwritten_copies.hpp"
#include "tools/registry.hpp"
#include "tools/bodies/files.hpp"
#include "tools/bodies/listing.hpp"
#include "tools/bodies/open.hpp"
#include "tools/bodies/path_text.hpp"
#include "tools/bodies/search.hpp"
#include "tools/bodies/trash.hpp"

namespace corvane {

ToolOutcome tool_unavailable(std::string_view name) {
  return text_outcome(false, fmt::format("'{}' 기능은 이 PC에서 쓸 수 없어요.", name));
}

namespace tool_bodies {

namespace {

// A body's text result is a success, its error text a failure; a pool task that failed on its
// own reports the runtime's text for it.
ToolOutcome from_text(const std::expected<std::expected<std::string, std::string>, std::string>& ran) {
  if (!ran) return text_outcome(false, ran.error());
  if (!*ran) return text_outcome(false, ran->error());
  return text_outcome(true, **ran);
}

ToolOutcome open_tool(TurnContext& turn, const std::string& target, bool web) {
  auto opened = open_target(turn.app != nullptr, target, web);
  return opened ? std::move(*opened) : text_outcome(false, opened.error());
}

// A body whose work runs on the pool and answers a text or its error text.
template <class F>
body_result text_on_pool(TurnContext& turn, F work) {
  auto ran = co_await run_blocking(turn, std::move(work));
  co_return from_text(ran);
}

}  // namespace

// GCC 12 destroys temporaries of a co_await operand twice, so the work handed to the pool is
// always a named local moved in.
body_result capture_screen(TurnContext& turn, const ToolCall&) {
  auto work = [leave_out = turn.island_window] { return capture_screen_jpeg(leave_out); };
  auto shot = co_await run_blocking(turn, std::move(work));
  if (!shot) co_return text_outcome(false, shot.error());
  if (!*shot) co_return text_outcome(false, shot->error());
  co_return image_outcome("image/jpeg", std::move(**shot));
}

body_result not_yet(TurnContext&, const ToolCall& call) { co_return tool_unavailable(call.name); }

namespace {

using store_answer = std::expected<std::string, std::string>;
// A store tool's own part: its arguments read from the call's input, handed to one store call.
using store_call = store_answer (*)(store_tools& stores, event_sink& app, const nlohmann::json& input);

// A store tool answers once its change is on disk (or could not be written), so it waits on
// the pool. The work holds pointers only: the turn and the call outlive the wait.
template <store_call work>
body_result store_tool(TurnContext& turn, const ToolCall& call) {
  if (turn.app == nullptr || !turn.stores) co_return text_outcome(false, std::string(kAppNotReady));
  auto job = [stores = turn.stores.get(), app = turn.app, input = &call.input] { return work(*stores, *app, *input); };
  co_return co_await text_on_pool(turn, std::move(job));
}

}  // namespace

constinit const body set_timer = store_tool<+[](store_tools& s, event_sink& app, const nlohmann::json& in) {
  return s.set_timer(app, number_arg(in, "minutes"), get_str_arg(in, "label"));
}>;
constinit const body set_reminder = store_tool<+[](store_tools& s, event_sink& app, const nlohmann::json& in) {
  return s.set_reminder(app, get_str_arg(in, "at"), get_str_arg(in, "label"));
}>;
constinit const body todo_add = store_tool<+[](store_tools& s, event_sink& app, const nlohmann::json& in) {
  return s.todo_add(app, get_str_arg(in, "text"));
}>;
constinit const body todo_list = store_tool<+[](store_tools& s, event_sink&, const nlohmann::json&) {
  return store_answer(s.todo_list());
}>;
constinit const body todo_done = store_tool<+[](store_tools& s, event_sink& app, const nlohmann::json& in) {
  return s.todo_done(app, get_str_arg(in, "id"));
}>;

namespace {

body_result make_document(TurnContext& turn, const ToolCall& call, document_makers::body document_makers::*kind) {
  const document_makers::body body = turn.documents != nullptr ? turn.documents->*kind : nullptr;
  if (body == nullptr) co_return text_outcome(false, std::string(kAppNotReady));
  co_return co_await body(turn, call);
}

}  // namespace

std::expected<std::string, std::string> document_target(const TurnContext& turn, const ToolCall& call) {
  if (turn.documents == nullptr || turn.documents->target == nullptr) return get_str_arg(call.input, "path");
  return turn.documents->target(turn, call);
}

// A name no file manager could show whole is refused before the user is asked about it.
std::expected<std::string, std::string> written_file_target(const TurnContext&, const ToolCall& call) {
  std::string path = get_str_arg(call.input, "path");
  if (auto refused = control_character_refusal(path)) return std::unexpected(std::move(*refused));
  return path;
}

std::expected<std::string, std::string> trash_target(const TurnContext&, const ToolCall& call) {
  return corvane::trash_target(get_str_arg(call.input, "path"));
}

body_result make_docx(TurnContext& turn, const ToolCall& call) { return make_document(turn, call, &document_makers::docx); }
body_result make_hwpx(TurnContext& turn, const ToolCall& call) { return make_document(turn, call, &document_makers::hwpx); }
body_result make_pptx(TurnContext& turn, const ToolCall& call) { return make_document(turn, call, &document_makers::pptx); }
body_result make_xlsx(TurnContext& turn, const ToolCall& call) { return make_document(turn, call, &document_makers::xlsx); }

body_result open_app(TurnContext& turn, const ToolCall& call) {
  return text_on_pool(turn, [name = get_str_arg(call.input, "name")] { return corvane::open_app(name); });
}

// The clipboard belongs to the app's UI thread: without the app there is none to write.
body_result copy_text(TurnContext& turn, const ToolCall& call) {
  const ClipboardCalls* clipboard = installed_clipboard();
  if (turn.app == nullptr || clipboard == nullptr) co_return text_outcome(false, std::string(kAppNotReady));
  auto copied = text_on_pool(turn, [text = get_str_arg(call.input, "text"), clipboard]() mutable {
    return copy_text_blocking(std::move(text), *clipboard);
  });
  co_return co_await std::move(copied);
}

body_result paste_text(TurnContext& turn, const ToolCall& call) {
  const ClipboardCalls* clipboard = installed_clipboard();
  if (turn.app == nullptr || clipboard == nullptr) co_return text_outcome(false, std::string(kAppNotReady));
  // Read when the paste runs: the window the user worked in last, not the one of the question.
  auto pasted = text_on_pool(turn, [text = get_str_arg(call.input, "text"), clipboard]() mutable {
    return paste_text_blocking(std::move(text), last_foreground_window.load(), *clipboard);
  });
  co_return co_await std::move(pasted);
}

body_result delete_path(TurnContext& turn, const ToolCall& call) {
  return text_on_pool(turn, [path = get_str_arg(call.input, "path")] { return recycle_path(path); });
}

body_result open_path(TurnContext& turn, const ToolCall& call) {
  co_return open_tool(turn, get_str_arg(call.input, "path"), false);
}

body_result open_url(TurnContext& turn, const ToolCall& call) {
  co_return open_tool(turn, get_str_arg(call.input, "url"), true);
}

body_result find_files(TurnContext& turn, const ToolCall& call) {
  auto work = [query = get_str_arg(call.input, "query"), since = uint_arg(call.input, "since_days"),
               ext = opt_str_arg(call.input, "ext"), roots = turn.user_folders] {
    return find_files_blocking(query, since, ext ? std::optional<std::string_view>(*ext) : std::nullopt, roots);
  };
  auto found = co_await run_blocking(turn, std::move(work));
  co_return found ? text_outcome(true, std::move(*found)) : text_outcome(false, found.error());
}

body_result list_dir(TurnContext& turn, const ToolCall& call) {
  return text_on_pool(turn, [path = get_str_arg(call.input, "path")] { return list_folder(path); });
}

body_result read_file(TurnContext& turn, const ToolCall& call) {
  return text_on_pool(turn, [path = get_str_arg(call.input, "path")] { return read_file_body(path); });
}

body_result write_file(TurnContext& turn, const ToolCall& call) {
  return text_on_pool(turn, [path = get_str_arg(call.input, "path"), text = get_str_arg(call.input, "text")] {
    return write_text_file(path, text);
  });
}

body_result move_path(TurnContext& turn, const ToolCall& call) {
  return text_on_pool(turn, [path = get_str_arg(call.input, "path"), to = get_str_arg(call.input, "to")] {
    return move_into_folder(path, to);
  });
}

body_result rename_path(TurnContext& turn, const ToolCall& call) {
  return text_on_pool(turn, [path = get_str_arg(call.input, "path"), name = get_str_arg(call.input, "new_name")] {
    return rename_entry(path, name);
  });
}

body_result run_command(TurnContext& turn, const ToolCall& call) {
  auto work = [command = get_str_arg(call.input, "command")] {
    // The files it writes over go to the trash first, their copies left in place for it.
    if (auto kept = keep_overwritten_files(command); !kept) return CommandResult{true, std::move(kept.error())};
    return run_command_blocking(command);
  };
  auto ran = co_await run_blocking(turn, std::move(work));
  if (!ran) co_return text_outcome(false, ran.error());
  co_return text_outcome(!ran->failed, std::move(ran->text));
}

body_result escalate(TurnContext&, const ToolCall&) { co_return text_outcome(true, "더 깊게 생각할게요."); }

body_result cant_do(TurnContext&, const ToolCall&) {
  co_return text_outcome(false,
                         "Corvane은 아직 이 일을 못 해요. 사용자에게 한 줄로 '…은 아직 못 해요'라고 말하고, 대신 할 수 있는 "
                         "게 있으면(클립보드 복사·붙여넣기) 짧게 덧붙이세요.");
}

}  // namespace tool_bodies

tool_body find_tool_body(std::string_view name) {
  using namespace tool_bodies;
  // Built at the first call: the store tools' bodies are variables set up by their own files.
  static const std::array<std::pair<std::string_view, tool_body>, 25> bodies{{
      {"capture_screen", capture_screen}, {"open_app", open_app},       {"open_path", open_path},
      {"open_url", open_url},             {"find_files", find_files},   {"list_dir", list_dir},
      {"read_file", read_file},           {"write_file", write_file},   {"make_xlsx", make_xlsx},
      {"make_docx", make_docx},           {"make_hwpx", make_hwpx},     {"make_pptx", make_pptx},
      {"move_path", move_path},           {"rename_path", rename_path}, {"delete_path", delete_path},
      {"run_command", run_command},       {"set_timer", set_timer},     {"set_reminder", set_reminder},
      {"todo_add", todo_add},             {"todo_list", todo_list},     {"todo_done", todo_done},
      {"copy_text", copy_text},           {"paste_text", paste_text},   {"escalate", escalate},
      {"cant_do", cant_do},
  }};
  // The control tools have rows and no body here: the executor runs their calls in the
  // screen-control job.
  for (const auto& [tool, body] : bodies)
    if (tool == name) return body;
  return nullptr;
}

path_target find_tool_target(std::string_view name) {
  static const std::array<std::pair<std::string_view, path_target>, 6> targets{{
      {"write_file", tool_bodies::written_file_target},
      {"make_xlsx", tool_bodies::document_target},
      {"make_docx", tool_bodies::document_target},
      {"make_hwpx", tool_bodies::document_target},
      {"make_pptx", tool_bodies::document_target},
      {"delete_path", tool_bodies::trash_target},
  }};
  for (const auto& [tool, target] : targets)
    if (tool == name) return target;
  return nullptr;
}

}  // namespace corvane
