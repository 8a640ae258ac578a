#include "framework/blocking_pool.hpp"

#include <signal.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/log.hpp"

namespace corvane::framework {

// Shared by the pool object and its threads, so a thread that outlives shutdown's grace still
// has its lock and queue to come back to.
struct blocking_pool::state {
  explicit state(limits l) : lim(l) {}
  const limits lim;
  mutable std::mutex m;
  std::condition_variable wake;  // idle threads wait here for a job
  std::condition_variable gone;  // shutdown waits here for the threads to end
  std::deque<std::move_only_function<void()>> queue;
  std::unordered_map<std::thread::id, std::thread> threads;  // alive
  std::unordered_set<std::thread::id> ended;                 // after shutdown: returned, joinable at once
  std::thread retired;  // the last thread to end for idling, joined by the next one or by shutdown
  std::size_t idle = 0;
  bool stopped = false;
  bool warned_full = false;
};

namespace {

void run_job(std::move_only_function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    log_line(std::string("blocking pool: a job failed: ") + e.what());
  } catch (...) {
    log_line("blocking pool: a job failed");
  }
}

}  // namespace

// Signals go to the threads that expect them (the UI thread's handlers), never to a pool thread
// that happens to be running: a new thread starts with every signal blocked. (Children started
// from it get a clean mask from the process layer.)
std::thread blocking_pool::start_thread(const std::shared_ptr<state>& s) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::thread t;
  try {
    t = std::thread([s] { work(s); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return t;
}

void blocking_pool::work(const std::shared_ptr<state>& s) {
  std::unique_lock lock(s->m);
  for (;;) {
    if (!s->queue.empty()) {
      auto job = std::move(s->queue.front());
      s->queue.pop_front();
      lock.unlock();
      run_job(job);
      job = nullptr;  // the job's captures go before the lock is taken again
      lock.lock();
      continue;
    }
    if (s->stopped) break;
    ++s->idle;
    const bool woken = s->wake.wait_for(lock, s->lim.linger, [&] { return !s->queue.empty() || s->stopped; });
    --s->idle;
    if (!woken) {
      // Idle for the whole linger: this thread ends. The one that ended before it has surely
      // returned by now and is joined here, so at most one ended thread waits to be joined.
      auto self = s->threads.extract(std::this_thread::get_id());
      std::thread previous = std::exchange(s->retired, std::move(self.mapped()));
      lock.unlock();
      if (previous.joinable()) previous.join();
      return;
    }
  }
  s->ended.insert(std::this_thread::get_id());
  s->gone.notify_all();
}

blocking_pool::blocking_pool(limits limits) : state_(std::make_shared<state>(limits)) {}

blocking_pool::~blocking_pool() {
  shutdown();
  // Services of the execution context (none of ours) go before the state they might use.
  asio::execution_context::shutdown();
  asio::execution_context::destroy();
}

void blocking_pool::submit(std::move_only_function<void()> job) {
  std::unique_lock lock(state_->m);
  if (state_->stopped) return;  // dropped, as asio::thread_pool drops work posted after stop()
  state_->queue.push_back(std::move(job));
  if (state_->queue.size() <= state_->idle) {
    state_->wake.notify_one();
    return;
  }
  if (state_->threads.size() >= state_->lim.max_threads) {
    if (!std::exchange(state_->warned_full, true))
      log_line("blocking pool: at its cap of " + std::to_string(state_->lim.max_threads) +
               " threads; further jobs wait their turn");
    return;
  }
  try {
    std::thread t = start_thread(state_);
    const auto id = t.get_id();
    state_->threads.emplace(id, std::move(t));
  } catch (const std::system_error& e) {
    // The job stays queued for a thread that frees up, or for the next job's attempt.
    log_line(std::string("blocking pool: cannot start a thread: ") + e.what());
  }
}

void blocking_pool::shutdown(std::chrono::milliseconds grace) {
  std::deque<std::move_only_function<void()>> dropped;
  std::vector<std::thread> joinable, left;
  {
    std::unique_lock lock(state_->m);
    state_->stopped = true;
    dropped.swap(state_->queue);
    state_->wake.notify_all();
    state_->gone.wait_for(lock, grace, [&] { return state_->ended.size() == state_->threads.size(); });
    for (auto& [id, thread] : state_->threads)
      (state_->ended.contains(id) ? joinable : left).push_back(std::move(thread));
    state_->threads.clear();
    state_->ended.clear();
    if (state_->retired.joinable()) joinable.push_back(std::move(state_->retired));
  }
  // Dropped jobs are destroyed here, outside the lock: their captures may post again.
  dropped.clear();
  for (auto& t : joinable) t.join();
  if (!left.empty())
    log_line("blocking pool: " + std::to_string(left.size()) + " job(s) still running at shutdown; left to finish on their own");
  for (auto& t : left) t.detach();
}

blocking_pool::load blocking_pool::current_load() const {
  std::lock_guard lock(state_->m);
  return {state_->threads.size(), state_->idle, state_->queue.size()};
}

}  // namespace corvane::framework
