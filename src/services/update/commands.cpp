/*
 * Offers the update check as a page command, running the blocking request on the pool.
 */
#include "services/update/commands.hpp"

#include "framework/app_handle.hpp"
#include "services/update/update.hpp"
#include "tools/contract/blocking.hpp"

namespace corvane {
namespace {

asio::awaitable<framework::reply> check_update(nlohmann::json, framework::app_handle app) {
  auto work = [own = app.version()] { return update::check_update(own); };
  auto checked = co_await run_blocking_on(app.blocking_pool().get_executor(), std::move(work));
  // Two results are nested: the outer one fails when the job itself did, the inner one carries the
  // check's own error.
  if (!checked) co_return std::unexpected(checked.error());
  if (!*checked) co_return std::unexpected(checked->error());
  // May be JSON null, meaning there is nothing to offer.
  co_return nlohmann::json(std::move(**checked));
}

}  // namespace

std::vector<framework::command_row> update_commands() {
  return {{"check_update", {}, framework::async_body(check_update)}};
}

}  // namespace corvane
