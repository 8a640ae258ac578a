#pragma once
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/dispatch.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <expected>
#include <string>
#include <type_traits>

#include "tools/contract/turn.hpp"

namespace corvane {

// Runs blocking work on `pool` and resumes the awaiting task on its own executor with the
// result. A body that throws fails with the exception's text, the runtime's description of the
// failure; it never escapes. Without a pool the work runs inline.
//
// Deliberately not a coroutine: GCC 12 mishandles by-value closures that a coroutine frame
// moves into another coroutine (it destroys the strings inside twice).
template <class F>
auto run_blocking_on(asio::any_io_executor pool, F work) {
  using result = std::expected<std::invoke_result_t<F&>, std::string>;
  auto initiate = [pool = std::move(pool)](auto handler, F work) {
    auto guard = asio::make_work_guard(asio::get_associated_executor(handler));
    auto job = [handler = std::move(handler), work = std::move(work), guard = std::move(guard)]() mutable {
      result value = [&]() -> result {
        try {
          if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            work();
            return {};
          } else {
            return work();
          }
        } catch (const std::exception& e) {
          return std::unexpected(std::string(e.what()));
        } catch (...) {
          return std::unexpected(std::string("unknown failure"));
        }
      }();
      auto home = guard.get_executor();
      asio::dispatch(home, [handler = std::move(handler), value = std::move(value), guard = std::move(guard)]() mutable {
        std::move(handler)(std::move(value));
      });
    };
    if (pool)
      asio::post(pool, std::move(job));
    else
      job();
  };
  return asio::async_initiate<const asio::use_awaitable_t<>, void(result)>(std::move(initiate), asio::use_awaitable,
                                                                             std::move(work));
}

// The same on the turn's blocking pool.
template <class F>
auto run_blocking(const TurnContext& turn, F work) {
  return run_blocking_on(turn.blocking, std::move(work));
}

}  // namespace corvane
