#include "services/todo/commands.hpp"

#include "services/scheduler/list_notice.hpp"
#include "services/todo/todo.hpp"

namespace corvane {
namespace {

using framework::app_handle;
using framework::reply;
using nlohmann::json;

reply list_todos(const json&, const app_handle& app) {
  json out = json::array();
  // Without a store the page gets an empty array, not an error.
  if (auto s = app.state<TodoStore>())
    for (const auto& t : todos_snapshot(*s)) out.push_back(json(todo_json(t)));
  return out;
}

reply toggle(const json& a, const app_handle& app) {
  auto s = app.state<TodoStore>();
  if (!s) return std::unexpected(std::string(kTodoNotFound));
  // The store functions take a non-const event_sink, so the const handle is copied first.
  app_handle sink = app;
  // No value is passed, so the current state is flipped.
  auto changed = set_todo_done(*s, sink, a.at("id").get_ref<const std::string&>(), std::nullopt);
  if (!changed) return std::unexpected(changed.error());
  return json(todo_json(*changed));
}

reply remove(const json& a, const app_handle& app) {
  if (auto s = app.state<TodoStore>()) {
    app_handle sink = app;
    remove_todo(*s, sink, a.at("id").get_ref<const std::string&>());
  }
  // Null is the reply even when no to-do had the id.
  return nullptr;
}

}  // namespace

std::vector<framework::command_row> todo_commands() {
  using framework::string_arg;
  return {
      {"list_todos", {}, list_todos},
      {"toggle_todo", {string_arg("id")}, toggle},
      {"remove_todo", {string_arg("id")}, remove},
  };
}

void start_todos(const app_handle& app, const std::filesystem::path& data_dir) {
  auto s = app.state<TodoStore>();
  if (!s) return;
  send_list_notices(s->file, std::make_shared<app_handle>(app));
  load_todos(*s, data_dir / "todos.json");
  // s is captured by value because this function has returned long before exit.
  app.on_exit([s] { s->file.close(); });
}

}  // namespace corvane
