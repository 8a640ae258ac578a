// Prints (1) p50/p99 of one agent output line (a text delta) from the moment the child wrote it
// to its pipe to the moment the driver hands the event to the page, over 10,000 lines; (2) the
// medians of ask to the first text event for a first question (the child starts) and a second
// (the resident child), the fake agent answering at once.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "agent/reset.hpp"
#include "bench/support/goal.hpp"
#include "agent/turn.hpp"

namespace {

namespace fs = std::filesystem;
using namespace corvane;
using nlohmann::json;

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Notes when each text event reaches it, and the delay of the timed ones.
class timing_sink : public event_sink {
 public:
  bool emit(std::string, event_payload event) override {
    const long long now = monotonic_ns();
    std::lock_guard guard(lock_);
    if (event.value("t", "") == "text") {
      if (!first_text_) first_text_ = now;
      const std::string delta = event.value("delta", "");
      if (!delta.empty() && std::isdigit(static_cast<unsigned char>(delta[0]))) delays_.push_back(now - std::stoll(delta));
    }
    return true;
  }
  void clear() {
    std::lock_guard guard(lock_);
    first_text_ = 0;
    delays_.clear();
  }
  long long first_text() {
    std::lock_guard guard(lock_);
    return first_text_;
  }
  std::vector<long long> delays() {
    std::lock_guard guard(lock_);
    return delays_;
  }

 private:
  std::mutex lock_;
  long long first_text_ = 0;
  std::vector<long long> delays_;
};

double percentile(std::vector<long long> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))] / 1e6;
}

}  // namespace

int main() {
  ::signal(SIGPIPE, SIG_IGN);
  char pattern[] = "/tmp/corvane-bench-agent-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  const fs::path claude = root / "claude";
  const fs::path scenario = root / "scenario.json";
  auto write_scenario = [&](json replies) {
    std::ofstream(scenario) << json{{"replies", std::move(replies)}}.dump();
    fs::remove(scenario.string() + ".count");
  };
  std::ofstream(claude) << "#!/bin/sh\nexec '" FAKE_CLAUDE "' --scenario '" << scenario.string() << "' \"$@\"\n";
  ::chmod(claude.c_str(), 0755);

  asio::io_context io;
  auto work = asio::make_work_guard(io);
  asio::thread_pool pool(2);
  std::vector<std::thread> runtime;
  for (int i = 0; i < 4; ++i) runtime.emplace_back([&] { io.run(); });
  timing_sink sink;
  auto state = std::make_shared<AgentState>();
  state->settings.data_dir = root / "data";
  state->settings.tool_server = "/bin/true";
  state->cc_status.set({CliState::plan, claude});
  auto ask = [&] {
    AskRequest request;
    request.text = "q";
    auto done = asio::co_spawn(io, run_turn(&sink, state, request, pool.get_executor()), asio::use_future);
    done.get();
  };
  auto reset = [&] { asio::co_spawn(io, reset_session(state), asio::use_future).get(); };

  // (1) 10,000 timed deltas, 200 µs apart so each line is read on its own.
  write_scenario(json::array({json::array({{{"timed_texts", 10000}, {"gap_us", 200}}, {{"result", "x"}}})}));
  ask();
  auto delays = sink.delays();
  std::printf("agent line to page event (%zu lines): p50 %.3f ms, p99 %.3f ms\n", delays.size(), percentile(delays, 0.5),
              percentile(delays, 0.99));
  corvane::bench::goals goals;
  goals.check("an agent's line reaches the page within 2 ms (p50)", corvane::bench::millis(percentile(delays, 0.5)),
              delays.size() == 10000 && percentile(delays, 0.5) <= 2.0);
  reset();

  // (2) ask to the first text: a first question starts the child, a second finds it resident.
  std::vector<long long> first, second;
  for (int round = 0; round < 20; ++round) {
    write_scenario(json::array());
    for (auto* into : {&first, &second}) {
      sink.clear();
      long long start = monotonic_ns();
      ask();
      into->push_back(sink.first_text() - start);
    }
    reset();
  }
  std::printf("ask to first text, first question (child start): median %.2f ms, p99 %.2f ms\n", percentile(first, 0.5),
              percentile(first, 0.99));
  std::printf("ask to first text, second question (resident child): median %.2f ms, p99 %.2f ms\n",
              percentile(second, 0.5), percentile(second, 0.99));
  const double resident = percentile(second, 0.5) / percentile(first, 0.5);
  std::printf("resident / start: %.3f\n", resident);
  goals.check("a second question's first text at most 0.25x a first question's (the resident child; medians)",
              corvane::bench::times(resident), resident <= 0.25);

  work.reset();
  io.stop();
  for (auto& t : runtime) t.join();
  pool.join();
  fs::remove_all(root);
  return goals.exit_status();
}
