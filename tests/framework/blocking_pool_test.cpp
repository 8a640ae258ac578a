#include "framework/blocking_pool.hpp"
#include "tests/support/eventually.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include "tools/contract/blocking.hpp"

namespace corvane::framework {
namespace {

using namespace std::chrono_literals;

// A gate jobs wait at until the test opens it: a slow job, or a watcher holding its thread.
class gate {
 public:
  void open() { opened_.set_value(); }
  void wait() const { shared_.wait(); }

 private:
  std::promise<void> opened_;
  std::shared_future<void> shared_ = opened_.get_future().share();
};

std::size_t threads_of_this_process() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                std::filesystem::directory_iterator()));
}

using corvane::testing::eventually;

struct load_pattern {
  std::string name;
  int held;        // jobs that hold their thread until the end: slow jobs, lifelong watchers
  int quick;       // quick jobs posted after them
  std::size_t cap;
};

class pattern_test : public ::testing::TestWithParam<load_pattern> {};

// However many threads are held, a quick job gets a thread of its own while the cap allows,
// and once everything is done the pool gives its threads back.
TEST_P(pattern_test, quick_jobs_never_wait_behind_held_ones_and_idle_threads_end) {
  const auto& p = GetParam();
  const auto before = threads_of_this_process();
  // Declared before the pool, so the pool's threads are joined before these go.
  gate release;
  std::latch holding(p.held);
  std::atomic<int> done = 0;
  blocking_pool pool({.max_threads = p.cap, .linger = 100ms});
  for (int i = 0; i < p.held; ++i)
    asio::post(pool, [&] {
      holding.count_down();
      release.wait();
    });
  ASSERT_TRUE(eventually([&] { return holding.try_wait(); })) << "every held job started";

  for (int i = 0; i < p.quick; ++i) asio::post(pool, [&] { ++done; });
  EXPECT_TRUE(eventually([&] { return done == p.quick; })) << done << " of " << p.quick << " quick jobs ran";
  EXPECT_LE(pool.current_load().threads, p.cap);

  release.open();
  EXPECT_TRUE(eventually([&] { return pool.current_load().threads == 0; })) << "idle threads end";
  EXPECT_TRUE(eventually([&] { return threads_of_this_process() <= before + 1; }))
      << "at most the last ended thread waits to be joined";
}

INSTANTIATE_TEST_SUITE_P(
    load, pattern_test,
    ::testing::Values(load_pattern{"many_quick_jobs", 0, 500, 32},
                    load_pattern{"a_slow_job_beside_quick_ones", 1, 50, 32},
                    load_pattern{"watchers_holding_threads", 6, 50, 32},
                    load_pattern{"held_up_to_one_below_the_cap", 3, 20, 4}),
    [](const auto& info) { return info.param.name; });

TEST(blocking_pool, at_the_cap_jobs_queue_in_order_until_a_thread_frees) {
  // Only one of the two threads is freed, so the queue is run by one thread and the order seen
  // is the queue's own; two freed threads could finish their jobs in either order.
  std::array<gate, 2> release;
  std::latch holding(2);
  std::mutex m;
  std::string order;
  blocking_pool pool({.max_threads = 2, .linger = 100ms});
  for (auto& held : release)
    asio::post(pool, [&] {
      holding.count_down();
      held.wait();
    });
  holding.wait();
  for (char c : std::string("abc"))
    asio::post(pool, [&, c] {
      std::lock_guard lock(m);
      order += c;
    });
  EXPECT_EQ(pool.current_load().queued, 3u);
  EXPECT_EQ(pool.current_load().threads, 2u);
  release[0].open();
  const bool ran = eventually([&] {
    std::lock_guard lock(m);
    return order.size() == 3;
  });
  release[1].open();
  ASSERT_TRUE(ran);
  std::lock_guard lock(m);
  EXPECT_EQ(order, "abc");
}

TEST(blocking_pool, an_idle_pool_holds_no_thread_and_a_busy_one_only_what_it_needs) {
  blocking_pool pool({.max_threads = 32, .linger = 100ms});
  EXPECT_EQ(pool.current_load().threads, 0u);
  // One job after another reuses one thread instead of starting a new one each time.
  for (int i = 0; i < 20; ++i) {
    auto ran = std::make_shared<std::promise<void>>();
    asio::post(pool, [ran] { ran->set_value(); });
    ran->get_future().wait();
    ASSERT_TRUE(eventually([&] { return pool.current_load().idle == 1; }));
  }
  EXPECT_EQ(pool.current_load().threads, 1u);
}

TEST(blocking_pool, a_throwing_job_leaves_its_thread_working) {
  blocking_pool pool({.max_threads = 1, .linger = 1s});
  asio::post(pool, [] { throw std::runtime_error("boom"); });
  auto ran = std::make_shared<std::promise<void>>();
  asio::post(pool, [ran] { ran->set_value(); });
  EXPECT_EQ(ran->get_future().wait_for(10s), std::future_status::ready);
}

TEST(blocking_pool, shutdown_joins_every_thread_and_drops_queued_jobs) {
  const auto before = threads_of_this_process();
  gate release;
  std::latch holding(3);
  auto pool = std::make_unique<blocking_pool>(blocking_pool::limits{.max_threads = 3, .linger = 10s});
  for (int i = 0; i < 3; ++i)
    asio::post(*pool, [&] {
      holding.count_down();
      release.wait();
    });
  holding.wait();
  auto queued = std::make_shared<int>(0);
  std::weak_ptr<int> watch = queued;
  asio::post(*pool, [queued = std::move(queued)] { ADD_FAILURE() << "a queued job ran after shutdown"; });
  std::thread opener([&] {
    std::this_thread::sleep_for(50ms);
    release.open();
  });
  pool->shutdown(10s);
  opener.join();
  EXPECT_TRUE(watch.expired()) << "the queued job was dropped";
  EXPECT_EQ(threads_of_this_process(), before) << "every pool thread was joined";
  bool ran = false;
  asio::post(*pool, [&] { ran = true; });  // after shutdown: dropped
  pool.reset();
  EXPECT_FALSE(ran);
}

TEST(blocking_pool, a_job_outliving_the_grace_is_left_to_finish_without_the_pool) {
  gate release;
  std::latch started(1);
  std::atomic<bool> finished = false;
  auto pool = std::make_unique<blocking_pool>(blocking_pool::limits{.max_threads = 2, .linger = 10s});
  asio::post(*pool, [&] {
    started.count_down();
    release.wait();
    finished = true;
  });
  started.wait();
  const auto t0 = std::chrono::steady_clock::now();
  pool->shutdown(100ms);
  pool.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << "the exit never waits on a stuck job";
  release.open();
  EXPECT_TRUE(eventually([&] { return finished.load(); }));
}

// The ways the app hands the pool work: asio::post, co_spawn and run_blocking_on through an
// any_io_executor, resuming on the runtime.
TEST(blocking_pool, serves_post_co_spawn_and_run_blocking_on) {
  blocking_pool pool;
  asio::io_context io;
  std::thread::id pool_thread;
  // Only trivially destructible captures: GCC 12 destroys by-value closures moved between
  // coroutine frames twice.
  auto task = [&]() -> asio::awaitable<std::string> {
    auto value = co_await run_blocking_on(pool.get_executor(), [at = &pool_thread] {
      *at = std::this_thread::get_id();
      return std::string("read");
    });
    EXPECT_NE(std::this_thread::get_id(), pool_thread) << "resumed on the runtime";
    co_return value.value_or("failed");
  };
  auto result = asio::co_spawn(io, task(), asio::use_future);
  io.run();
  EXPECT_EQ(result.get(), "read");

  auto spawned = asio::co_spawn(
      pool, []() -> asio::awaitable<int> { co_return 7; }, asio::use_future);
  EXPECT_EQ(spawned.get(), 7);
}

}  // namespace
}  // namespace corvane::framework
