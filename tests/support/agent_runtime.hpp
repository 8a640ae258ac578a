#pragma once
// The app's runtime as the agent tests run it: the io_context on a thread of its own and the
// blocking pool, with questions asked through the real turn pipeline on them.
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "agent/state.hpp"
#include "agent/turn.hpp"
#include "base/event_sink.hpp"

namespace corvane::testing {

struct agent_runtime {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  asio::thread_pool pool{2};
  std::thread runner;

  void start() { runner = std::thread([this] { io.run(); }); }

  std::future<std::expected<void, std::string>> ask(event_sink* sink, std::shared_ptr<AgentState> state,
                                                    AskRequest request) {
    return asio::co_spawn(io, run_turn(sink, std::move(state), std::move(request), pool.get_executor()), asio::use_future);
  }

  // Ends the runtime thread; what is still queued is dropped.
  void halt() {
    io.stop();
    if (runner.joinable()) runner.join();
  }

  // Ends the runtime thread and the pool.
  void stop() {
    work.reset();
    halt();
    pool.join();
  }

  // A test that returned early still ends the thread before the context goes.
  ~agent_runtime() { halt(); }
};

}  // namespace corvane::testing
