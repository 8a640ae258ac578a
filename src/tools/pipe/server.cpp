/*
 * Serves the app's end of the tool pipe with coroutines. start_tool_pipe spawns serve_tool_pipe,
 * which prepares the folder and the listening socket, records the socket file and then accepts
 * clients until the acceptor is closed. Each client runs in its own coroutine, which finishes one
 * request and its reply before taking the next line, so replies keep the order of requests. The
 * pipe_socket_file is shared by the serving coroutine and the caller of start_tool_pipe, and its
 * lock lets binding and removal come in either order.
 */
#include "tools/pipe/server.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <utility>
#include <asio/experimental/as_tuple.hpp>
#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "tools/pipe/path.hpp"
#include "tools/pipe/wire.hpp"

namespace corvane {

namespace {

using asio::local::stream_protocol;

// Called when a spawned coroutine ends; a null pointer means it ended without an exception.
// Rethrowing is how the message inside an exception_ptr is reached.
void log_task_failure(std::string_view what, std::exception_ptr error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    log_line(fmt::format("{}: {}", what, e.what()));
  } catch (...) {
    log_line(fmt::format("{}: unknown failure", what));
  }
}

// A socket file whose server has gone refuses connections; one that still answers is live.
std::expected<void, std::string> clear_stale_socket(const std::string& path) {
  struct stat st {};
  // With nothing at the path there is nothing to clear; bind reports other trouble with it.
  if (lstat(path.c_str(), &st) != 0) return {};
  if (!S_ISSOCK(st.st_mode)) return std::unexpected(fmt::format("{}: exists and is not a socket", path));
  auto live = connect_tool_pipe(path);
  if (live) {
    // The connection was only a probe, and the descriptor is ours to close.
    close(*live);
    return std::unexpected(fmt::format("{}: another process serves this pipe", path));
  }
  if (unlink(path.c_str()) != 0) return std::unexpected(fmt::format("{}: cannot remove the stale socket", path));
  return {};
}

}  // namespace

std::expected<pipe_acceptor, std::string> open_tool_pipe(asio::any_io_executor executor, const std::string& path) {
  // Must come before bind, which fails when the path exists, even if no server is behind it any
  // more.
  if (auto cleared = clear_stale_socket(path); !cleared) return std::unexpected(cleared.error());
  try {
    pipe_acceptor acceptor(executor);
    stream_protocol::endpoint endpoint(path);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    // The folder already keeps others out; the socket's own mode is the second lock.
    if (chmod(path.c_str(), 0600) != 0) return std::unexpected(fmt::format("{}: cannot restrict the socket", path));
    // Comes after chmod: until listen is called connections are refused, so nobody gets in under
    // the mode bind gave the file.
    acceptor.listen();
    return acceptor;
  } catch (const std::system_error& e) {
    return std::unexpected(fmt::format("{}: {}", path, e.code().message()));
  }
}

// Owns the socket, so every co_return also closes the connection. An over-long request gets an
// error reply and the connection goes on, while a line that is not UTF-8 ends it without a reply.
asio::awaitable<void> handle_pipe_client(stream_protocol::socket socket, pipe_handler handle) {
  auto uid = peer_uid(socket.native_handle());
  if (!uid || *uid != getuid()) {
    log_line(fmt::format("도구 파이프: 다른 사용자(uid {})의 연결을 거절했어요", uid ? static_cast<long>(*uid) : -1L));
    co_return;
  }
  line_splitter splitter(kPipeRequestCap);
  std::array<char, 8192> buffer;
  for (;;) {
    while (auto line = splitter.next()) {
      std::string reply;
      if (line->too_long) {
        reply = pipe_reply_line(text_outcome(false, std::string(kUnreadableRequest)));
      } else {
        if (!utf8::is_valid(line->text)) co_return;
        reply = co_await handle(std::move(line->text));
      }
      // as_tuple hands the error back as a value, so a client that leaves early ends this
      // coroutine quietly and not through an exception. The reply is a local of the coroutine and
      // outlives the write.
      auto [error, written] = co_await asio::async_write(socket, asio::buffer(reply), asio::experimental::as_tuple(asio::use_awaitable));
      if (error) co_return;
    }
    auto [error, n] = co_await socket.async_read_some(asio::buffer(buffer), asio::experimental::as_tuple(asio::use_awaitable));
    if (error) co_return;  // the client left, or the read failed
    splitter.feed(std::string_view(buffer.data(), n));
  }
}

asio::awaitable<void> serve_tool_pipe_on(pipe_acceptor acceptor, pipe_handler handle) {
  for (;;) {
    auto [error, socket] = co_await acceptor.async_accept(asio::experimental::as_tuple(asio::use_awaitable));
    // Closing the acceptor or cancelling the accept is the normal way out, so it is tested before
    // other errors, which are retried.
    if (error == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (error) {
      // A failed connection attempt costs nothing but itself; a short pause keeps a lasting
      // failure (out of descriptors) from spinning the runtime.
      asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(50));
      co_await pause.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
      continue;
    }
    // Spawned and not awaited, so a slow client does not hold up the next accept. Each client gets
    // its own copy of the handler.
    asio::co_spawn(acceptor.get_executor(), handle_pipe_client(std::move(socket), handle),
                   [](std::exception_ptr e) { log_task_failure("도구 파이프 연결이 멈췄어요", e); });
  }
}

// If remove() ran before the socket was recorded, it found nothing to delete but left removed_
// set, and the file is deleted here instead.
void pipe_socket_file::bound(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  std::lock_guard guard(lock_);
  path_ = path;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  recorded_ = true;
  if (removed_) unlink_if_still_ours();
}

void pipe_socket_file::remove() {
  std::lock_guard guard(lock_);
  // Only the first call acts; later ones find the flag already set.
  if (std::exchange(removed_, true)) return;
  unlink_if_still_ours();
}

// Both callers hold lock_. Device and inode must still match what bound() recorded, so a socket
// that another server has since put at the same path is left alone.
void pipe_socket_file::unlink_if_still_ours() {
  if (!recorded_) return;
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == device_ && st.st_ino == inode_)
    unlink(path_.c_str());
}

asio::awaitable<void> serve_tool_pipe(std::string pipe_name, pipe_handler handle, std::shared_ptr<pipe_socket_file> file) {
  auto fail = [](const std::string& why) { log_line(fmt::format("도구 파이프를 못 만들었어요: {}", why)); };
  auto dir = tool_pipe_dir(true);
  if (!dir) co_return fail(dir.error());
  auto path = tool_pipe_path_in(*dir, pipe_name);
  if (!path) co_return fail(path.error());
  auto acceptor = open_tool_pipe(co_await asio::this_coro::executor, *path);
  if (!acceptor) co_return fail(acceptor.error());
  // Recorded only once the bind has succeeded, since the inode does not exist before that.
  file->bound(*path);
  co_await serve_tool_pipe_on(std::move(*acceptor), std::move(handle));
}

// May return before the socket exists, and a failure to create it shows only in the log. The
// caller can use remove() on the returned object at any time.
std::shared_ptr<pipe_socket_file> start_tool_pipe(asio::any_io_executor executor, std::string pipe_name,
                                                  pipe_handler handle) {
  auto file = std::make_shared<pipe_socket_file>();
  asio::co_spawn(executor, serve_tool_pipe(std::move(pipe_name), std::move(handle), file),
                 [](std::exception_ptr e) { log_task_failure("도구 파이프가 멈췄어요", e); });
  return file;
}

}  // namespace corvane
