#include "services/scheduler/commands.hpp"

#include <system_error>
#include <thread>

#include "services/scheduler/list_notice.hpp"
#include "services/scheduler/scheduler.hpp"

namespace corvane {
namespace {

using framework::app_handle;
using framework::reply;
using nlohmann::json;

// Without the store (an app built without it) there is nothing to list or change.
reply list_reminders(const json&, const app_handle& app) {
  auto s = app.state<Scheduler>();
  json out = json::array();
  if (s)
    for (const auto& r : reminders_snapshot(*s)) out.push_back(json(reminder_json(r)));
  return out;
}

reply cancel(const json& a, const app_handle& app) {
  if (auto s = app.state<Scheduler>()) {
    app_handle sink = app;
    cancel_reminder(*s, sink, a.at("id").get_ref<const std::string&>());
  }
  return nullptr;
}

reply extend(const json& a, const app_handle& app) {
  if (auto s = app.state<Scheduler>()) {
    app_handle sink = app;
    extend_reminder(*s, sink, a.at("id").get_ref<const std::string&>(), a.at("minutes").get<double>());
  }
  return nullptr;
}

}  // namespace

std::vector<framework::command_row> scheduler_commands() {
  using framework::string_arg, framework::number_arg;
  return {
      {"list_reminders", {}, list_reminders},
      {"cancel_reminder", {string_arg("id")}, cancel},
      {"extend_reminder", {string_arg("id"), number_arg("minutes")}, extend},
  };
}

std::expected<void, std::string> start_reminders(const app_handle& app, const std::filesystem::path& data_dir) {
  auto s = app.state<Scheduler>();
  if (!s) return {};
  send_list_notices(s->file, std::make_shared<app_handle>(app));
  load_reminders(*s, data_dir / "reminders.json");
  app.on_exit([s] { s->file.close(); });
  try {
    std::thread([sink = app_handle(app), s]() mutable { reminder_loop(sink, *s); }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("알림 스레드를 시작하지 못했어요: ") + e.what());
  }
  return {};
}

}  // namespace corvane
