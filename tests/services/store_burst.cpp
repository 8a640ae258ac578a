// Saves a list as fast as it can until it is killed: each step adds the next number to the
// reminders (kind "reminders") or the to-dos (kind "todos"), starting after what the file holds.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/event_sink.hpp"
#include "services/scheduler/scheduler.hpp"
#include "services/todo/todo.hpp"

namespace {

struct no_page : corvane::event_sink {
  bool emit(std::string, corvane::event_payload) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::filesystem::path dir = argv[1];
  no_page page;
  std::puts("ready");
  std::fflush(stdout);
  if (std::strcmp(argv[2], "todos") == 0) {
    corvane::TodoStore store;
    corvane::load_todos(store, dir / "todos.json");
    for (std::size_t n = corvane::todos_snapshot(store).size() + 1;; ++n)
      (void)corvane::add_todo(store, page, std::to_string(n));
  }
  corvane::Scheduler store;
  corvane::load_reminders(store, dir / "reminders.json");
  for (std::int64_t n = std::int64_t(corvane::reminders_snapshot(store).size()) + 1;; ++n)
    corvane::add_reminder(store, page, corvane::Reminder{"r", std::to_string(n), "timer", n, 0});
}
