/*
 * Turns the page's JSON arguments into calls on the shared AgentState and answers with a JSON
 * value or an error text. The coroutine handlers hold the state by shared pointer and hand
 * blocking work to the pool as a lambda. Changing the provider or the key, or checking a sign-in
 * again, ends by reading the connection record anew, so the page sees the result of its own
 * command. At start-up, one thread per agent checks the login, and an exit hook ends what is still
 * running.
 */
#include "agent/page_commands.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <fmt/format.h>
#include <future>
#include <thread>

#include "agent/claude_code/driver.hpp"
#include "agent/key_store.hpp"
#include "agent/provider.hpp"
#include "agent/reset.hpp"
#include "agent/sign_in.hpp"
#include "agent/state.hpp"
#include "agent/tool_commands.hpp"
#include "agent/turn.hpp"
#include "base/event_names.hpp"
#include "base/lang.hpp"
#include "base/log.hpp"
#include "tools/contract/blocking.hpp"

namespace corvane {
namespace {

using framework::app_handle;
using framework::reply;
using nlohmann::json;

// Without the agent state nothing can be pending or running: both then reply null, as they do
// when nothing waits.
reply answer_confirm_cmd(const json& a, const app_handle& app) {
  // at throws on an absent member and get_ref on one that is not a string, so these reads must
  // agree with the arguments agent_commands lists for this row.
  if (auto agent = app.state<AgentState>())
    answer_confirm(*agent, a.at("id").get_ref<const std::string&>(), a.at("ok").get<bool>());
  return nullptr;
}

reply stop_job_cmd(const json&, const app_handle& app) {
  if (auto agent = app.state<AgentState>()) {
    // stop_job gets the address of this local copy, which is good only until the handler returns.
    app_handle sink = app;
    stop_job(*agent, &sink);
  }
  return nullptr;
}

reply no_state() { return std::unexpected(std::string("state not managed")); }

asio::any_io_executor pool(const app_handle& app) { return app.blocking_pool().get_executor(); }

// The connection record, read on the blocking pool (it asks the keyring).
asio::awaitable<reply> connection_reply(const app_handle& app, std::shared_ptr<AgentState> agent) {
  // app is a reference, so the caller's frame must own the handle until this coroutine ends; the
  // handlers do, taking theirs by value and awaiting the result. The lambda has its own share of
  // the agent, which keeps the state alive while the pool works.
  auto work = [agent] { return connection_status_json(connection_status(*agent)); };
  auto status = co_await run_blocking_on(pool(app), std::move(work));
  if (!status) co_return std::unexpected(status.error());
  // The record is an event_payload; going through text turns it into the plain json that a reply
  // holds.
  co_return json::parse(status->dump());
}

// Both parameters are taken by value, because the coroutine resumes after suspensions and
// references to the caller's arguments could be dead by then.
asio::awaitable<reply> ask_cmd(json a, app_handle app) {
  auto agent = app.state<AgentState>();
  if (!agent) co_return no_state();
  AskRequest request;
  request.text = a.at("text").get<std::string>();
  request.screen = a.at("screen").get<bool>();
  request.files = a.at("files").get<std::vector<std::string>>();
  // An absent member, or one of another type such as null, leaves AskRequest's own default in
  // place.
  if (auto it = a.find("confirmOn"); it != a.end() && it->is_boolean()) request.confirm_on = it->get<bool>();
  if (auto it = a.find("krwRate"); it != a.end() && it->is_number()) request.krw_rate = it->get<double>();
  // Built apart from the co_await: GCC 12 destroys temporaries of a co_await operand twice.
  auto turn = run_turn(&app, agent, std::move(request), pool(app));
  auto done = co_await std::move(turn);
  if (!done) co_return std::unexpected(done.error());
  co_return nullptr;
}

asio::awaitable<reply> reset_chat_cmd(json, app_handle app) {
  auto agent = app.state<AgentState>();
  if (!agent) co_return no_state();
  auto reset = reset_session(agent);
  co_await std::move(reset);
  co_return nullptr;
}

asio::awaitable<reply> set_provider_cmd(json a, app_handle app) {
  auto agent = app.state<AgentState>();
  if (!agent) co_return no_state();
  auto provider = provider_from_name(a.at("provider").get_ref<const std::string&>());
  if (!provider) co_return std::unexpected(std::string(ko_en("모르는 연결이에요", "Unknown connection")));
  auto work = [agent, p = *provider] { return save_provider(*agent, p); };
  auto saved = co_await run_blocking_on(pool(app), std::move(work));
  // Two layers of failure: the outer one comes from running the work on the pool, the inner one is
  // save_provider's text for the user.
  if (!saved) co_return std::unexpected(saved.error());
  if (!*saved) co_return std::unexpected(saved->error());
  // Reached only once the choice is saved: a failed save returned above and left the session
  // alone. The record is read last, so it carries the new choice.
  auto reset = reset_session(agent);
  co_await std::move(reset);
  auto status = connection_reply(app, agent);
  co_return co_await std::move(status);
}

asio::awaitable<reply> get_connection_cmd(json, app_handle app) {
  auto agent = app.state<AgentState>();
  if (!agent) co_return no_state();
  auto status = connection_reply(app, agent);
  co_return co_await std::move(status);
}

template <cli_agent which>
asio::awaitable<reply> recheck_cmd(json, app_handle app) {
  auto agent = app.state<AgentState>();
  if (!agent) co_return no_state();
  // What the check returns is not looked at here; the state the page gets comes from the record
  // read afterwards.
  auto work = [agent] { return check_sign_in(*agent, which); };
  auto probed = co_await run_blocking_on(pool(app), std::move(work));
  if (!probed) co_return std::unexpected(probed.error());
  auto status = connection_reply(app, agent);
  co_return co_await std::move(status);
}

template <cli_agent which>
asio::awaitable<reply> connect_cmd(json, app_handle app) {
  auto agent = app.state<AgentState>();
  if (!agent) co_return no_state();
  // On success this command replies null, so unlike recheck_cmd it gives the page no new
  // connection record.
  auto work = [agent] { return open_sign_in_window(*agent, which); };
  auto opened = co_await run_blocking_on(pool(app), std::move(work));
  if (!opened) co_return std::unexpected(opened.error());
  if (!*opened) co_return std::unexpected(opened->error());
  co_return nullptr;
}

asio::awaitable<reply> set_api_key_cmd(json a, app_handle app) {
  auto agent = app.state<AgentState>();
  if (!agent) co_return no_state();
  // The return type is spelled out because the two returns have different types, and a lambda
  // cannot deduce one from both. Without a keyring the error reads "Couldn't save the key: no
  // keyring" in English.
  auto work = [agent, key = a.at("key").get<std::string>()]() -> std::expected<void, std::string> {
    if (!agent->settings.keys)
      return std::unexpected(fmt::format(fmt::runtime(ko_en("키를 저장하지 못했어요: {}", "Couldn't save the key: {}")),
                                         "no keyring"));
    return save_api_key(*agent->settings.keys, key);
  };
  auto saved = co_await run_blocking_on(pool(app), std::move(work));
  if (!saved) co_return std::unexpected(saved.error());
  if (!*saved) co_return std::unexpected(saved->error());
  auto status = connection_reply(app, agent);
  co_return co_await std::move(status);
}

asio::awaitable<reply> clear_api_key_cmd(json, app_handle app) {
  auto agent = app.state<AgentState>();
  if (!agent) co_return no_state();
  // Without a keyring there is nothing to remove, and the command still answers with the record,
  // whereas set_api_key_cmd makes an error of the same lack.
  auto work = [agent] {
    if (agent->settings.keys) clear_api_key(*agent->settings.keys);
  };
  co_await run_blocking_on(pool(app), std::move(work));
  auto status = connection_reply(app, agent);
  co_return co_await std::move(status);
}

}  // namespace

// Each row ties a command name to its arguments and handler. The two must change together:
// handlers read the plain arguments with at, which throws when one is absent, and look up the
// optional ones with find. The recheck and connect rows pick the agent through the template
// argument.
std::vector<framework::command_row> agent_commands() {
  using framework::bool_arg, framework::string_arg, framework::number_arg, framework::string_list_arg,
      framework::optional;
  return {
      {"answer_confirm", {string_arg("id"), bool_arg("ok")}, answer_confirm_cmd},
      {"stop_job", {}, stop_job_cmd},
      {"ask",
       {string_arg("text"), bool_arg("screen"), string_list_arg("files"), optional(bool_arg("confirmOn")),
        optional(number_arg("krwRate"))},
       ask_cmd},
      {"reset_chat", {}, reset_chat_cmd},
      {"set_provider", {string_arg("provider")}, set_provider_cmd},
      {"get_connection", {}, get_connection_cmd},
      {"recheck_cc", {}, recheck_cmd<cli_agent::claude_code>},
      {"recheck_codex", {}, recheck_cmd<cli_agent::codex>},
      {"connect_cc", {}, connect_cmd<cli_agent::claude_code>},
      {"connect_codex", {}, connect_cmd<cli_agent::codex>},
      {"set_api_key", {string_arg("key")}, set_api_key_cmd},
      {"clear_api_key", {}, clear_api_key_cmd},
  };
}

void start_login_probes(const framework::app_handle& app) {
  auto agent = app.state<AgentState>();
  if (!agent) return;
  // Counted before the threads start: the page's first look already finds the checks running.
  auto probe = [agent, app](cli_agent which) {
    check_sign_in(*agent, which);
    // Counted down after the check and before the event. The event carries no data, so a page that
    // asks for the record on hearing it must not find this check still counted.
    --checks_of(*agent, which);
    app.emit(event_names::conn, nullptr);
  };
  for (cli_agent which : {cli_agent::claude_code, cli_agent::codex}) {
    ++checks_of(*agent, which);
    // The thread has its own copy of probe, and with it a share of the agent and the app handle,
    // so a detached check does not depend on this function's locals.
    std::thread(probe, which).detach();
  }

  app.on_exit([agent, app] {
    // A running question ends at once, whatever it is doing: its agent is killed (stopping the
    // agent is what ends its tool server too), so nothing of it keeps using the user's plan.
    agent->turn_stop.close(std::chrono::milliseconds(0));
    cancel_confirmations(*agent->confirmations);
    // The agent comes in as a parameter, not a capture: parameters are copied into the coroutine
    // frame, while captures stay in the lambda object. The wait below may give up and let this
    // handler return with the coroutine still waiting for the session.
    auto end_child = [](std::shared_ptr<AgentState> agent) -> asio::awaitable<void> {
      auto session = co_await agent->cc.lock();
      end_cc_child(*session);
    };
    // use_future lets this thread block on a coroutine that runs on the runtime, so the runtime
    // must be running on another thread, or the full three seconds pass. Dropping this future
    // after a timeout does not block, unlike one from std::async.
    auto ended = asio::co_spawn(app.runtime(), end_child(agent), asio::use_future);
    // A question still running holds the session; the app does not wait long for it.
    if (ended.wait_for(std::chrono::seconds(3)) != std::future_status::ready)
      log_line("Claude Code를 끝내지 못한 채 나가요 (질문이 아직 진행 중)");
  });
}

}  // namespace corvane
