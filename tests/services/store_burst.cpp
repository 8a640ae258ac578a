// Saves a list as fast as it can until it is killed: each step adds the next number to the
// reminders (kind "reminders") or the to-dos (kind "todos"), starting after what the file holds.
// It says "ready" once its first addition is on disk, so every run moves the list on.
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

void ready() {
  std::puts("ready");
  std::fflush(stdout);
}

template <class Store, class Add>
[[noreturn]] void burst(Store& store, std::size_t next, Add add) {
  add(next++);
  store.file.flush();
  ready();
  for (;; ++next) add(next);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::filesystem::path dir = argv[1];
  no_page page;
  if (std::strcmp(argv[2], "todos") == 0) {
    corvane::TodoStore store;
    corvane::load_todos(store, dir / "todos.json");
    burst(store, corvane::todos_snapshot(store).size() + 1,
          [&](std::size_t n) { (void)corvane::add_todo(store, page, std::to_string(n)); });
  }
  corvane::Scheduler store;
  corvane::load_reminders(store, dir / "reminders.json");
  burst(store, corvane::reminders_snapshot(store).size() + 1, [&](std::size_t n) {
    corvane::add_reminder(store, page, corvane::Reminder{"r", std::to_string(n), "timer", std::int64_t(n), 0});
  });
}
