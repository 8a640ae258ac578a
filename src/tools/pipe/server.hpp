#pragma once
// The app's end of the tool pipe: a Unix stream socket in the user's private folder. Each tool
// server that connects gets its own task; a peer of another user is refused on connect.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/local/stream_protocol.hpp>
#include <expected>
#include <functional>
#include <string>

namespace corvane {

using pipe_acceptor = asio::local::stream_protocol::acceptor;

// Turns one request line (valid UTF-8, without its line feed) into its reply line, ending in
// "\n". Runs on the runtime; one call at a time per client.
using pipe_handler = std::function<asio::awaitable<std::string>(std::string line)>;

// Binds and listens at path (0600). A stale socket left by a dead process is replaced; one a
// live process still serves is not, as two apps must never share a pipe.
std::expected<pipe_acceptor, std::string> open_tool_pipe(asio::any_io_executor executor, const std::string& path);

// Accepts for as long as the acceptor lives; one handler task per client.
asio::awaitable<void> serve_tool_pipe_on(pipe_acceptor acceptor, pipe_handler handle);

// One client: request line in, reply line out, strictly in turn, until the client leaves, a
// read or write fails, or a line is not UTF-8.
asio::awaitable<void> handle_pipe_client(asio::local::stream_protocol::socket socket, pipe_handler handle);

// Finds the pipe's path from its name, opens it and serves. When the pipe cannot
// be made it logs "도구 파이프를 못 만들었어요: …" and returns: tool servers then cannot reach
// the app until it restarts.
asio::awaitable<void> serve_tool_pipe(std::string pipe_name, pipe_handler handle);

// Starts serve_tool_pipe on executor; an escaping exception is logged, never lost.
void start_tool_pipe(asio::any_io_executor executor, std::string pipe_name, pipe_handler handle);

}  // namespace corvane
