#include "services/lyrics/commands.hpp"

#include "services/lyrics/lyrics.hpp"
#include "base/utf8.hpp"
#include "services/pool_job.hpp"

#include <cstdlib>
#include <string_view>

namespace corvane::lyrics {
namespace {

using framework::reply;
using nlohmann::json;

// The real-app tests serve lyrics from a loopback server; nothing else may move the lookups
// away from the lyrics service.
service_config config_from_environment() {
  service_config config;
  const char* url = std::getenv("CORVANE_TEST_LYRICS_URL");
  if (url && std::string_view(url).starts_with("http://127.0.0.1:")) config.base_url = url;
  return config;
}

// One cache for the process: the page asks again for the track it showed last.
lyrics_service& the_service() {
  static lyrics_service service(config_from_environment());
  return service;
}

// Not a coroutine: the captured track must be moved, not copied bit by bit (see pool_job.hpp).
auto lookup_job(const json& a) {
  track t{a.at("title").get<std::string>(), a.at("artist").get<std::string>(), a.at("album").get<std::string>(),
          a.at("durMs").get<std::int64_t>()};
  return [t = std::move(t)]() -> reply {
    auto found = the_service().lookup(t);
    if (!found) return std::unexpected(found.error());
    if (!*found) return nullptr;
    return json(utf8::lossy(**found));
  };
}

asio::awaitable<reply> media_lyrics(json a, framework::app_handle app) {
  co_return co_await services::on_blocking_pool(app, lookup_job(a));
}

}  // namespace

std::vector<framework::command_row> lyrics_commands() {
  using framework::string_arg, framework::integer_arg;
  return {
      {"media_lyrics", {string_arg("title"), string_arg("artist"), string_arg("album"), integer_arg("durMs")},
       framework::async_body(media_lyrics)},
  };
}

}  // namespace corvane::lyrics
