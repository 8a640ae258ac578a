#pragma once
// The blocking pool: threads for files, processes, HTTP, keyring calls and screen grabs.
//
// It holds no thread while there is nothing to do, which is most of an idle island's day. A job
// that arrives while every thread is busy gets a new thread at once, so a quick job never waits
// behind a slow one (a command running for minutes, a keyring prompt, a player that does not
// answer D-Bus). Only at `max_threads` do jobs queue, in arrival order. A thread that has had no
// job for `linger` ends.
//
// An execution context of its own: asio::post, co_spawn and any_io_executor take it, or its
// executor, as they take asio::thread_pool. Jobs never run inline in the caller.
#include <asio/execution.hpp>
#include <asio/execution_context.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace corvane::framework {

class blocking_pool : public asio::execution_context {
 public:
  struct limits {
    // Far above what the app runs at once (a turn's tool bodies and page commands, a few
    // watchers' scans); the cap is only a guard against a runaway.
    std::size_t max_threads = 32;
    std::chrono::milliseconds linger{std::chrono::seconds(15)};
  };

  struct load {
    std::size_t threads = 0;  // threads alive
    std::size_t idle = 0;     // of those, waiting for a job
    std::size_t queued = 0;   // jobs no thread has taken yet
  };

  class executor_type {
   public:
    blocking_pool& query(asio::execution::context_t) const noexcept { return *pool_; }
    static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
      return asio::execution::blocking.never;
    }
    executor_type require(asio::execution::blocking_t::never_t) const noexcept { return *this; }

    template <class F>
    void execute(F&& f) const {
      pool_->submit(std::move_only_function<void()>(std::forward<F>(f)));
    }

    friend bool operator==(const executor_type& a, const executor_type& b) noexcept { return a.pool_ == b.pool_; }
    friend bool operator!=(const executor_type& a, const executor_type& b) noexcept { return a.pool_ != b.pool_; }

   private:
    friend class blocking_pool;
    explicit executor_type(blocking_pool* pool) noexcept : pool_(pool) {}
    blocking_pool* pool_;
  };

  explicit blocking_pool(limits limits);
  blocking_pool() : blocking_pool(limits{}) {}
  blocking_pool(const blocking_pool&) = delete;
  blocking_pool& operator=(const blocking_pool&) = delete;
  // shutdown() with the default grace.
  ~blocking_pool();

  executor_type get_executor() noexcept { return executor_type(this); }

  // Takes no more jobs, drops the queued ones, and joins every thread. A thread still inside its
  // job after `grace` (a job that cannot be cut short) is left to finish on its own and logged;
  // it touches nothing of the pool's object afterwards. Call it from outside the pool.
  void shutdown(std::chrono::milliseconds grace = std::chrono::seconds(3));

  load current_load() const;

 private:
  struct state;
  void submit(std::move_only_function<void()> job);
  static std::thread start_thread(const std::shared_ptr<state>& s);
  static void work(const std::shared_ptr<state>& s);

  std::shared_ptr<state> state_;
};

}  // namespace corvane::framework
