#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/command_table.hpp"

namespace corvane {

// list_todos, toggle_todo, remove_todo: on the UI thread, never waiting on the disk.
std::vector<framework::command_row> todo_commands();

// Start-up: loads the app's TodoStore from `data_dir`/todos.json; the pending write is finished
// when the app exits.
void start_todos(const framework::app_handle& app, const std::filesystem::path& data_dir);

}  // namespace corvane
