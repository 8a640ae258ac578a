#pragma once
#include <filesystem>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/command_table.hpp"

namespace corvane {

// list_reminders, cancel_reminder, extend_reminder: on the UI thread; they never wait on the
// disk (the list's file has a writer of its own).
std::vector<framework::command_row> scheduler_commands();

// Start-up: loads the app's Scheduler from `data_dir`/reminders.json and starts the reminder
// thread, which then runs for the life of the process. The pending file write is finished when
// the app exits. A thread that cannot start is an error that ends start-up.
std::expected<void, std::string> start_reminders(const framework::app_handle& app,
                                                 const std::filesystem::path& data_dir);

}  // namespace corvane
