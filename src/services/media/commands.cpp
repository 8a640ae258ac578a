#include "services/media/commands.hpp"

#include <asio/post.hpp>

#include "services/media/media_watch.hpp"
#include "services/pool_job.hpp"

namespace corvane::media {
namespace {

using framework::reply;
using nlohmann::json;

// The app's one watch, set once by start_media_watcher.
guarded<std::shared_ptr<media_watch>>& the_watch() {
  static guarded<std::shared_ptr<media_watch>> watch;
  return watch;
}

asio::awaitable<reply> media_now(json, framework::app_handle app) {
  co_return co_await services::on_blocking_pool(app, []() -> reply {
    auto watch = the_watch().copy();
    if (!watch) return nullptr;
    return json::parse(to_json(watch->read_now_playing()).dump(-1, ' ', false, json::error_handler_t::replace));
  });
}

// Not a coroutine: the captured action must be moved, not copied bit by bit (see pool_job.hpp).
auto control_job(const json& a) {
  return [action = a.at("action").get<std::string>()]() -> reply {
    auto watch = the_watch().copy();
    if (!watch) return std::unexpected(std::string("재생 중인 음악이 없어요"));
    auto done = watch->control(action);
    if (!done) return std::unexpected(done.error());
    return nullptr;
  };
}

asio::awaitable<reply> media_control(json a, framework::app_handle app) {
  co_return co_await services::on_blocking_pool(app, control_job(a));
}

}  // namespace

std::vector<framework::command_row> media_commands() {
  using framework::string_arg;
  return {
      {"media_now", {}, framework::async_body(media_now)},
      {"media_control", {string_arg("action")}, framework::async_body(media_control)},
  };
}

void start_media_watcher(const framework::app_handle& app) {
  if (the_watch().copy()) return;
  auto watch = std::make_shared<media_watch>(
      std::make_shared<framework::app_handle>(app),
      default_hooks([app](std::function<void()> job) { asio::post(app.blocking_pool(), std::move(job)); }));
  auto players = platform::watch_media_players([weak = std::weak_ptr(watch)] {
    if (auto w = weak.lock()) w->players_changed();
  });
  watch->attach(std::move(players));
  the_watch().set(watch);
  watch->players_changed();
}

}  // namespace corvane::media
