#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/event_sink.hpp"
#include "services/scheduler/stored_list.hpp"

namespace corvane {

struct Todo {
  std::string id;    // "t{ms}-{counter}"
  std::string text;  // trimmed, never empty
  bool done = false;
  std::int64_t createdMs = 0;

  bool operator==(const Todo&) const = default;
};

// {"id", "text", "done", "createdMs"} in that order.
nlohmann::ordered_json todo_json(const Todo& t);
std::optional<Todo> read_todo(const nlohmann::json& value);

// The to-do store: the list in the order added with its file (todos.json).
// Threads: any; the lock is held only to copy, search or splice the list.
struct TodoStore : stored_list<Todo> {};

inline constexpr std::string_view kTodoEmpty = "할 일 내용이 비었어요.";
inline constexpr std::string_view kTodoNotFound = "그 할 일을 못 찾았어요.";

std::vector<Todo> todos_snapshot(TodoStore& s);
// The file (when the store has one) and event_names::todos with the whole list.
void save_todos(TodoStore& s, event_sink& app);

std::expected<Todo, std::string> add_todo(TodoStore& s, event_sink& app, std::string_view text);
// Sets done, or flips it when no value is given; the changed record, or kTodoNotFound (nothing
// saved).
std::expected<Todo, std::string> set_todo_done(TodoStore& s, event_sink& app, std::string_view id,
                                               std::optional<bool> done);
// Removes every to-do with the id and saves, also when none matched.
void remove_todo(TodoStore& s, event_sink& app, std::string_view id);

// The list for the agent: "[{mark}] {text} (id: {id})" per line, or "할 일이 없어요.".
std::string todo_list_text(TodoStore& s);

// Start-up, as for reminders: a damaged todos.json is kept as todos.json.bad.
void load_todos(TodoStore& s, const std::filesystem::path& file);

}  // namespace corvane
