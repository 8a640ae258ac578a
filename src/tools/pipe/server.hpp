#pragma once
// The app's end of the tool pipe: a Unix stream socket in the user's private folder. Each tool
// server that connects gets its own task; a peer of another user is refused on connect.
#include <sys/types.h>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/local/stream_protocol.hpp>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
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

// The socket file a pipe server bound, so the app can take it away when it ends: a socket file
// outlives its process and would otherwise pile up in the pipe folder. Only the very file that
// was bound is removed (same device and inode); a socket another instance has put at the path
// since is left alone. Safe from any thread.
class pipe_socket_file {
 public:
  // Records the file now at path; called right after it was bound.
  void bound(const std::string& path);
  // Unlinks the recorded file while the path still names it; once. A file recorded after this
  // is removed at once, so an app ending during start-up leaves none behind.
  void remove();

 private:
  void unlink_if_still_ours();  // lock_ held

  std::mutex lock_;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool recorded_ = false;
  bool removed_ = false;
};

// Finds the pipe's path from its name, opens it, records it in file and serves. When the pipe
// cannot be made it logs "도구 파이프를 못 만들었어요: …" and returns: tool servers then cannot
// reach the app until it restarts.
asio::awaitable<void> serve_tool_pipe(std::string pipe_name, pipe_handler handle, std::shared_ptr<pipe_socket_file> file);

// Starts serve_tool_pipe on executor; an escaping exception is logged, never lost. The
// returned file is for the app to remove on its way out.
std::shared_ptr<pipe_socket_file> start_tool_pipe(asio::any_io_executor executor, std::string pipe_name,
                                                  pipe_handler handle);

}  // namespace corvane
