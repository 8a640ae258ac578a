// The app's side of the tool pipe as a program of its own: the real pipe server and bridge with
// a running turn, for the SDK client test and the round-trip benchmark. Tools "say", "picture"
// and "broken" answer fixed text, image and failure outcomes; every other name goes to the real
// executor. Prints "ready" once it listens and runs until its standard input closes.
//
//   corvane_pipe_peer NAME               listen where a tool server for NAME looks
//   corvane_pipe_peer NAME --open DIR    listen in DIR with the socket open to every user, so a
//                                        client of another user reaches the peer-id check
#include <sys/stat.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/bridge.hpp"
#include "tools/pipe/server.hpp"
#include "tools/pipe/path.hpp"
#include "base/base64.hpp"

using namespace corvane;

namespace {

class silent_sink : public event_sink {
 public:
  bool emit(std::string, event_payload) override { return true; }
};

asio::awaitable<ToolOutcome> peer_execute(std::shared_ptr<TurnContext> turn, ToolCall call) {
  if (call.name == "say") co_return text_outcome(true, "안녕");
  if (call.name == "picture") co_return image_outcome("image/png", base64_encode(std::string_view("\x89PNG\r\n\x1a\n", 8)));
  if (call.name == "broken") co_return text_outcome(false, "고장");
  co_return co_await execute_tool(std::move(turn), std::move(call));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: corvane_pipe_peer NAME [--open DIR]\n";
    return 2;
  }
  std::string name = argv[1];
  std::string dir;
  bool open_to_all = argc >= 4 && std::string(argv[2]) == "--open";
  if (open_to_all) {
    dir = argv[3];
    mkdir(dir.c_str(), 0711);
    chmod(dir.c_str(), 0711);
  } else {
    auto found = tool_pipe_dir(true);
    if (!found) {
      std::cerr << found.error() << "\n";
      return 1;
    }
    dir = *found;
  }
  auto path = tool_pipe_path_in(dir, name);
  if (!path) return 1;

  asio::io_context io;
  asio::thread_pool pool(2);
  silent_sink sink;
  bridge_state state{name};
  state.execute = peer_execute;
  auto turn = std::make_shared<TurnContext>();
  turn->app = &sink;
  turn->blocking = pool.get_executor();
  state.turn_slot->publish(turn);

  auto acceptor = open_tool_pipe(io.get_executor(), *path);
  if (!acceptor) {
    std::cerr << acceptor.error() << "\n";
    return 1;
  }
  if (open_to_all) chmod(path->c_str(), 0666);
  asio::co_spawn(io, serve_tool_pipe_on(std::move(*acceptor), [bridge = state](std::string line) { return bridge_reply(bridge, std::move(line)); }), [](std::exception_ptr) {});
  std::vector<std::thread> runners;
  for (int i = 0; i < 4; ++i) runners.emplace_back([&] { io.run(); });
  std::cout << "ready" << std::endl;

  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  io.stop();
  for (auto& t : runners) t.join();
  pool.join();
  unlink(path->c_str());
  return 0;
}
