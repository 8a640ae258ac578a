#include "services/todo/todo.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <limits>

#include "base/event_names.hpp"
#include "base/utf8.hpp"
#include "services/scheduler/ids.hpp"

namespace corvane {
namespace {

nlohmann::ordered_json list_json(const std::vector<Todo>& list) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& t : list) out.push_back(todo_json(t));
  return out;
}

}  // namespace

nlohmann::ordered_json todo_json(const Todo& t) {
  return {{"id", t.id}, {"text", t.text}, {"done", t.done}, {"createdMs", t.createdMs}};
}

std::optional<Todo> read_todo(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  auto id = v.find("id"), text = v.find("text"), done = v.find("done"), created = v.find("createdMs");
  if (id == v.end() || !id->is_string() || text == v.end() || !text->is_string() || done == v.end() ||
      !done->is_boolean() || created == v.end() || !created->is_number_integer())
    return std::nullopt;
  if (created->is_number_unsigned() &&
      created->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return Todo{id->get<std::string>(), text->get<std::string>(), done->get<bool>(), created->get<std::int64_t>()};
}

std::vector<Todo> todos_snapshot(TodoStore& s) {
  std::lock_guard hold(s.lock);
  return s.todos;
}

void save_todos(TodoStore& s, event_sink& app) {
  std::vector<Todo> list;
  std::uint64_t generation;
  {
    std::lock_guard hold(s.lock);
    list = s.todos;
    generation = ++s.generation;
  }
  auto payload = list_json(list);
  s.file.write(generation, compact_json(payload));
  app.emit(event_names::todos, std::move(payload));
}

std::expected<Todo, std::string> add_todo(TodoStore& s, event_sink& app, std::string_view text) {
  auto trimmed = utf8::trim(text);
  if (trimmed.empty()) return std::unexpected(std::string(kTodoEmpty));
  Todo t;
  t.id = new_item_id();
  t.id[0] = 't';
  t.text = std::string(trimmed);
  t.createdMs = now_ms();
  {
    std::lock_guard hold(s.lock);
    s.todos.push_back(t);
  }
  save_todos(s, app);
  return t;
}

std::expected<Todo, std::string> set_todo_done(TodoStore& s, event_sink& app, std::string_view id,
                                               std::optional<bool> done) {
  Todo changed;
  {
    std::lock_guard hold(s.lock);
    auto it = std::ranges::find(s.todos, id, &Todo::id);
    if (it == s.todos.end()) return std::unexpected(std::string(kTodoNotFound));
    it->done = done.value_or(!it->done);
    changed = *it;
  }
  save_todos(s, app);
  return changed;
}

void remove_todo(TodoStore& s, event_sink& app, std::string_view id) {
  {
    std::lock_guard hold(s.lock);
    std::erase_if(s.todos, [&](const Todo& t) { return t.id == id; });
  }
  save_todos(s, app);
}

std::string todo_list_text(TodoStore& s) {
  auto list = todos_snapshot(s);
  if (list.empty()) return "할 일이 없어요.";
  std::string out;
  for (const auto& t : list) {
    if (!out.empty()) out += '\n';
    out += fmt::format("[{}] {} (id: {})", t.done ? "끝" : " ", t.text, t.id);
  }
  return out;
}

void load_todos(TodoStore& s, const std::filesystem::path& file) {
  auto loaded = s.file.open(file, read_todo);
  std::uint64_t generation;
  {
    std::lock_guard hold(s.lock);
    s.todos = std::move(loaded.records);
    generation = ++s.generation;
  }
  if (loaded.damaged) s.file.write(generation, "[]");
}

}  // namespace corvane
