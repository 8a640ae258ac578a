#pragma once
#include <memory>

#include "services/scheduler/scheduler.hpp"
#include "services/todo/todo.hpp"
#include "tools/contract/store_tools.hpp"

namespace corvane {

// The tools' way into the app's two stores.
std::shared_ptr<store_tools> make_store_tools(std::shared_ptr<Scheduler> reminders, std::shared_ptr<TodoStore> todos);

}  // namespace corvane
