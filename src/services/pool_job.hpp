#pragma once
// Runs blocking work of an asynchronous page command on the blocking pool and resumes the
// command with its result; an exception thrown by the work becomes the command's error text.
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <string>

#include "framework/app_handle.hpp"
#include "framework/command_table.hpp"

namespace corvane::services {

// g++ 12 copies what a lambda inside a coroutine captures from the coroutine's frame bit by bit,
// so a captured std::string or shared_ptr ends up freed twice (a short string at an address
// inside the frame). The job therefore captures only a pointer to the work, which stays in this
// frame and outlives the job, since this frame waits for it. Callers build their work outside
// any coroutine for the same reason.
template <class Work>
asio::awaitable<framework::reply> on_blocking_pool(const framework::app_handle& app, Work work) {
  Work* job = &work;
  co_return co_await asio::co_spawn(
      app.blocking_pool(),
      [job]() -> asio::awaitable<framework::reply> {
        try {
          co_return (*job)();
        } catch (const std::exception& error) {
          co_return std::unexpected(std::string(error.what()));
        }
      },
      asio::use_awaitable);
}

}  // namespace corvane::services
