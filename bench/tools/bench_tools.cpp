// Prints p50/p99 of (1) the tool server's cold start to its initialize answer and (2) one
// tools/call round trip: MCP client → tool server → pipe → bridge and executor → back.
//   bench_tools [CORVANE_BINARY]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tools/bridge.hpp"
#include "tools/pipe/server.hpp"
#include "tools/pipe/path.hpp"

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

struct child {
  pid_t pid = -1;
  int in = -1;   // its standard input
  int out = -1;  // its standard output
  std::string unread;  // read from out past the last answer line
};

child spawn_tool_server(const std::string& binary, const std::string& name) {
  int to_child[2], from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  std::string mcp = "--mcp";
  char* argv[] = {const_cast<char*>(binary.c_str()), mcp.data(), const_cast<char*>(name.c_str()), nullptr};
  child c;
  if (posix_spawn(&c.pid, binary.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  close(from_child[1]);
  c.in = to_child[1];
  c.out = from_child[0];
  return c;
}

// Reads in blocks, as a real client does: a byte per call would time the reads, not the server.
std::string ask_line(child& c, const std::string& line) {
  std::string request = line + "\n";
  if (write(c.in, request.data(), request.size()) != static_cast<ssize_t>(request.size())) std::abort();
  std::size_t end;
  while ((end = c.unread.find('\n')) == std::string::npos) {
    char block[65536];
    const ssize_t got = read(c.out, block, sizeof block);
    if (got <= 0) {
      end = c.unread.size();
      break;
    }
    c.unread.append(block, static_cast<std::size_t>(got));
  }
  std::string answer = c.unread.substr(0, end);
  c.unread.erase(0, std::min(end + 1, c.unread.size()));
  return answer;
}

void finish(child& c) {
  close(c.in);
  close(c.out);
  waitpid(c.pid, nullptr, 0);
}

void report(const char* what, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))]; };
  std::printf("%-40s n=%zu  p50 %8.1f µs  p99 %8.1f µs\n", what, micros.size(), at(0.50), at(0.99));
}

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})";

}  // namespace

int main(int argc, char** argv) {
  std::string binary = argc > 1 ? argv[1] : std::string(CORVANE_BINARY_DIR) + "/corvane";

  std::vector<double> cold;
  for (int i = 0; i < 100; ++i) {
    auto start = clock_type::now();
    child c = spawn_tool_server(binary, "corvane-tools-0-00000000");
    std::string answer = ask_line(c, kInitialize);
    cold.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - start).count());
    if (answer.find("\"protocolVersion\"") == std::string::npos) std::abort();
    finish(c);
  }
  report("cold start to initialize answer", cold);

  // The app side as the app runs it: a 4-thread runtime and a blocking pool.
  using namespace corvane;
  std::string name = "corvane-tools-" + std::to_string(getpid()) + "-0000bec4";
  auto dir = tool_pipe_dir(true);
  auto path = tool_pipe_path_in(*dir, name);
  asio::io_context io;
  asio::thread_pool pool(4);
  bridge_state state{name};
  auto turn = std::make_shared<TurnContext>();
  turn->blocking = pool.get_executor();
  state.turn_slot->publish(turn);
  auto acceptor = open_tool_pipe(io.get_executor(), *path);
  if (!acceptor) return 1;
  asio::co_spawn(io, serve_tool_pipe_on(std::move(*acceptor), [bridge = state](std::string line) { return bridge_reply(bridge, std::move(line)); }), [](std::exception_ptr) {});
  auto work = asio::make_work_guard(io);
  std::vector<std::thread> runners;
  for (int i = 0; i < 4; ++i) runners.emplace_back([&] { io.run(); });

  child c = spawn_tool_server(binary, name);
  ask_line(c, kInitialize);
  const std::string call =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"cant_do","arguments":{"what":"x"}}})";
  ask_line(c, call);  // connects the pipe
  std::vector<double> round;
  for (int i = 0; i < 1000; ++i) {
    auto start = clock_type::now();
    std::string answer = ask_line(c, call);
    round.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - start).count());
    if (answer.find("\"isError\":true") == std::string::npos) std::abort();
  }
  report("tools/call round trip (cant_do)", round);
  finish(c);
  work.reset();
  io.stop();
  for (auto& t : runners) t.join();
  pool.join();
  unlink(path->c_str());
  return 0;
}
