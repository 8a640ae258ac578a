/*
 * Gives the agent's tools access to the reminder and to-do stores and words the results as text
 * for the model. A change is first made in memory through the store's own functions, then
 * once_saved waits for the disk and picks success or error. Input that is refused returns early,
 * with no wait.
 */
#include "services/todo/store_tools.hpp"

#include <fmt/format.h>

namespace corvane {
namespace {

// Far longer than a list takes to write; a disk that does not answer by then is reported.
constexpr std::chrono::seconds save_wait{10};

// The change is in the list either way; what the model hears says whether it reached the disk.
template <class T>
std::expected<std::string, std::string> once_saved(stored_list<T>& list, std::string done) {
  // Blocks the calling thread for up to save_wait, so these tools do not belong on the UI thread.
  auto saved = list.wait_saved(save_wait);
  if (saved) return done;
  // The error opens with the success text, so the model learns that the change was made and need
  // not be repeated.
  return std::unexpected(fmt::format(
      "{} 하지만 파일에 저장하지 못했어요 ({}). 목록에는 들어 있고 앱이 잠시 뒤 다시 저장해 봐요. "
      "그 전에 앱이 꺼지면 사라질 수 있어요.",
      done, saved.error()));
}

class app_stores final : public store_tools {
 public:
  // Both pointers must be non-null: the methods dereference them without a check.
  app_stores(std::shared_ptr<Scheduler> reminders, std::shared_ptr<TodoStore> todos)
      : reminders_(std::move(reminders)), todos_(std::move(todos)) {}

  std::expected<std::string, std::string> set_timer(event_sink& app, double minutes, std::string_view label) override {
    // Time comes from the Scheduler's own now(), the same source for timers and reminders.
    return store(app, new_timer(minutes, label, reminders_->now()));
  }
  std::expected<std::string, std::string> set_reminder(event_sink& app, std::string_view at,
                                                       std::string_view label) override {
    return store(app, new_reminder(at, label, reminders_->now()));
  }
  std::expected<std::string, std::string> todo_add(event_sink& app, std::string_view text) override {
    auto added = add_todo(*todos_, app, text);
    if (!added) return std::unexpected(added.error());
    return once_saved(*todos_, fmt::format("할 일에 넣었어요: {}", added->text));
  }
  std::string todo_list() override { return todo_list_text(*todos_); }
  std::expected<std::string, std::string> todo_done(event_sink& app, std::string_view id) override {
    // Passing true rather than no value makes a repeated call harmless: a finished to-do stays
    // finished instead of flipping back.
    auto done = set_todo_done(*todos_, app, id, true);
    if (!done) return std::unexpected(done.error());
    return once_saved(*todos_, fmt::format("끝냈어요: {}", done->text));
  }

 private:
  std::expected<std::string, std::string> store(event_sink& app, std::expected<Reminder, std::string> made) {
    // A refused timer or reminder ends here, before the list is touched.
    if (!made) return std::unexpected(made.error());
    return once_saved(*reminders_, reminder_tool_text(add_reminder(*reminders_, app, std::move(*made))));
  }

  std::shared_ptr<Scheduler> reminders_;
  std::shared_ptr<TodoStore> todos_;
};

}  // namespace

std::shared_ptr<store_tools> make_store_tools(std::shared_ptr<Scheduler> reminders, std::shared_ptr<TodoStore> todos) {
  return std::make_shared<app_stores>(std::move(reminders), std::move(todos));
}

}  // namespace corvane
