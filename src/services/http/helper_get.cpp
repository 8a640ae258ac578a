// GETs run in a short-lived helper process (see fetch_in_helper in http_get.hpp).
//
// The request travels in the helper's environment, which only its own user can read, since the
// address can carry what the user listens to. The helper answers on standard output with one
// JSON line, then the body's bytes.
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/file_store.hpp"
#include "platform/process.hpp"
#include "services/http/http_get.hpp"

namespace corvane::http {
namespace {

constexpr const char* request_variable = "CORVANE_HTTP_GET";
// The outcome line: a status, or libcurl's error text, which is short.
constexpr std::size_t outcome_cap = 16 * 1024;
// Starting the helper and loading libcurl there, on top of the GET's own time limit.
constexpr std::chrono::milliseconds helper_grace{5000};

std::mutex helper_lock;
std::optional<std::string> helper;

std::expected<response, failure> get_in(const std::string& executable, const std::string& url,
                                        const get_options& options) {
  const nlohmann::json request{{"url", url},
                               {"user_agent", options.user_agent},
                               {"timeout_ms", options.timeout.count()},
                               {"max_body", options.max_body},
                               {"follow_redirects", options.follow_redirects}};
  // An inherited request would be found first.
  auto environment = platform::current_environment();
  std::erase_if(environment, [](const std::string& entry) {
    return entry.starts_with(std::string(request_variable) + "=");
  });
  environment.push_back(std::string(request_variable) + "=" + request.dump());

  platform::SpawnOptions spawn{.argv = {executable, "--http-get"}, .environment = std::move(environment)};
  const platform::CaptureLimits limits{.stdout_cap = outcome_cap + options.max_body,
                                       .stderr_cap = 4096,
                                       .time_limit = options.timeout + helper_grace};
  auto run = platform::run_captured(std::move(spawn), limits);
  if (!run) return std::unexpected(failure{"could not start the HTTP helper: " + run.error()});
  if (!run->exit_code) return std::unexpected(failure{"the HTTP helper did not finish in time"});

  const std::size_t line_end = run->out.find('\n');
  const auto outcome = nlohmann::json::parse(run->out.substr(0, line_end), nullptr, false);
  if (line_end == std::string::npos || !outcome.is_object())
    return std::unexpected(failure{"the HTTP helper gave no answer (exit code " + std::to_string(*run->exit_code) + ")"});
  if (outcome.value("failed", false))
    return std::unexpected(failure{outcome.value("text", std::string()), outcome.value("answered", false)});
  response reply;
  reply.status = outcome.value("status", 0L);
  reply.body_too_large = outcome.value("too_large", false);
  if (!reply.body_too_large) reply.body = run->out.substr(line_end + 1);
  return reply;
}

}  // namespace

void fetch_in_helper(std::string executable) {
  std::lock_guard hold(helper_lock);
  helper = executable.empty() ? std::nullopt : std::optional(std::move(executable));
}

std::expected<response, failure> get(const std::string& url, const get_options& options) {
  std::optional<std::string> executable;
  {
    std::lock_guard hold(helper_lock);
    executable = helper;
  }
  return executable ? get_in(*executable, url, options) : get_here(url, options);
}

int serve_helper_get() {
  const char* text = std::getenv(request_variable);
  const auto request = nlohmann::json::parse(text ? text : "", nullptr, false);
  nlohmann::json outcome;
  std::string body;
  if (!request.is_object() || !request.contains("url") || !request["url"].is_string()) {
    outcome = {{"failed", true}, {"text", "no request"}};
  } else {
    get_options options{.user_agent = request.value("user_agent", std::string()),
                        .timeout = std::chrono::milliseconds(request.value("timeout_ms", 8000L)),
                        .max_body = request.value("max_body", get_options{}.max_body),
                        .follow_redirects = request.value("follow_redirects", true)};
    auto reply = get_here(request["url"].get<std::string>(), options);
    if (!reply) {
      outcome = {{"failed", true}, {"text", reply.error().text}, {"answered", reply.error().answered}};
    } else {
      outcome = {{"status", reply->status}, {"too_large", reply->body_too_large}};
      body = std::move(reply->body);
    }
  }
  // Invalid UTF-8 in libcurl's text must not stop the answer.
  const std::string line = outcome.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return write_all(STDOUT_FILENO, line) == 0 && write_all(STDOUT_FILENO, body) == 0 ? 0 : 1;
}

}  // namespace corvane::http
