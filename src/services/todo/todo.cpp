/*
 * Keeps the to-do list: converts records to and from JSON, changes them under the store's lock,
 * and saves and sends the list after each change. The edits share one pattern: alter the records,
 * release the lock, then call save_todos. Readers work on a snapshot, so formatting happens
 * outside the lock.
 */
#include "services/todo/todo.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "base/event_names.hpp"
#include "base/utf8.hpp"
#include "services/scheduler/ids.hpp"

namespace corvane {

nlohmann::ordered_json todo_json(const Todo& t) {
  return {{"id", t.id}, {"text", t.text}, {"done", t.done}, {"createdMs", t.createdMs}};
}

std::optional<Todo> read_todo(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  auto id = string_member(v, "id"), text = string_member(v, "text");
  auto done = bool_member(v, "done");
  auto created = int64_member(v, "createdMs");
  // All four members are required; one that is absent or unreadable rejects the whole record
  // rather than getting a default.
  if (!id || !text || !done || !created) return std::nullopt;
  return Todo{*id, *text, *done, *created};
}

std::vector<Todo> todos_snapshot(TodoStore& s) { return s.snapshot(); }

void save_todos(TodoStore& s, event_sink& app) { s.save_and_send(app, event_names::todos, todo_json); }

std::expected<Todo, std::string> add_todo(TodoStore& s, event_sink& app, std::string_view text) {
  auto trimmed = utf8::trim(text);
  if (trimmed.empty()) return std::unexpected(std::string(kTodoEmpty));
  Todo t;
  t.id = new_item_id();
  // Overwrites just the first character, which marks the id as a to-do's; the time and counter
  // that follow stay as generated.
  t.id[0] = 't';
  t.text = std::string(trimmed);
  t.createdMs = now_ms();
  s.append(t);
  save_todos(s, app);
  return t;
}

std::expected<Todo, std::string> set_todo_done(TodoStore& s, event_sink& app, std::string_view id,
                                               std::optional<bool> done) {
  Todo changed;
  {
    std::lock_guard hold(s.lock);
    auto it = std::ranges::find(s.records, id, &Todo::id);
    if (it == s.records.end()) return std::unexpected(std::string(kTodoNotFound));
    // With no value given, false becomes true and true becomes false; a given value is stored as
    // it is.
    it->done = done.value_or(!it->done);
    // Copied while the lock is held, since another thread may move or erase the record once it is
    // released.
    changed = *it;
  }
  save_todos(s, app);
  return changed;
}

void remove_todo(TodoStore& s, event_sink& app, std::string_view id) {
  {
    std::lock_guard hold(s.lock);
    std::erase_if(s.records, [&](const Todo& t) { return t.id == id; });
  }
  save_todos(s, app);
}

std::string todo_list_text(TodoStore& s) {
  auto list = todos_snapshot(s);
  if (list.empty()) return "할 일이 없어요.";
  std::string out;
  for (const auto& t : list) {
    // The newline goes before each item but the first, so the text has no trailing one.
    if (!out.empty()) out += '\n';
    out += fmt::format("[{}] {} (id: {})", t.done ? "끝" : " ", t.text, t.id);
  }
  return out;
}

void load_todos(TodoStore& s, const std::filesystem::path& file) { s.load(file, read_todo, todo_json); }

}  // namespace corvane
