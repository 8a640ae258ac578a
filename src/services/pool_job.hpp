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

template <class Work>
asio::awaitable<framework::reply> on_blocking_pool(const framework::app_handle& app, Work work) {
  co_return co_await asio::co_spawn(
      app.blocking_pool(),
      [work = std::move(work)]() -> asio::awaitable<framework::reply> {
        try {
          co_return work();
        } catch (const std::exception& error) {
          co_return std::unexpected(std::string(error.what()));
        }
      },
      asio::use_awaitable);
}

}  // namespace corvane::services
