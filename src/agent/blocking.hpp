#pragma once
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <expected>
#include <string>
#include <type_traits>

#include "agent/turn.hpp"

namespace corvane {

// Runs blocking work on the turn's blocking pool and awaits it. A body that throws fails with
// the exception's text, the runtime's description of the failure; it never escapes.
template <class F>
asio::awaitable<std::expected<std::invoke_result_t<F>, std::string>> run_blocking(const TurnContext& turn, F work) {
  using R = std::invoke_result_t<F>;
  try {
    if (!turn.blocking) co_return work();
    co_return co_await asio::co_spawn(
        turn.blocking, [work = std::move(work)]() mutable -> asio::awaitable<R> { co_return work(); },
        asio::use_awaitable);
  } catch (const std::exception& e) {
    co_return std::unexpected(std::string(e.what()));
  } catch (...) {
    co_return std::unexpected(std::string("unknown failure"));
  }
}

}  // namespace corvane
