/*
 * Exercises the tool pipe over real Unix sockets from both ends. One fixture runs the real server
 * on two threads and talks to it through the real client or a raw descriptor; another plays the
 * app from a script, so the client's handling of odd replies and lost connections can be checked.
 * Tests about foreign users fork a child that changes its uid, and skip unless run as root.
 * Anything set on the bridge state itself must be in place before the server starts, while a turn
 * may be published before or after.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <thread>

#include "tools/mcp/session.hpp"
#include "tools/bridge.hpp"
#include "tools/pipe/server.hpp"
#include "tools/pipe/path.hpp"
#include "support.hpp"

namespace corvane {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::first_text;

// Serves as both user and group id in the forked children; those tests run as root, so it differs
// from the parent's uid.
constexpr uid_t kNobody = 65534;

// A single read; end of stream and a read error both give an empty string, so a closed connection
// compares equal to "".
std::string read_some(int fd) {
  char buffer[65536];
  ssize_t n = read(fd, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Reads a byte at a time so that nothing after the newline is consumed and the next call starts at
// the next line. The newline is kept, so an empty result means the peer closed before sending
// anything.
std::string read_line_from(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1) {
    line += c;
    if (c == '\n') break;
  }
  return line;
}

// Loops because send may take only part of the text. MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE that would end the test process; the error is dropped here and shows
// up in whatever the test reads next.
void send_text(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The real pipe server on a socket in a private temporary folder, run by two threads.
class Pipe : public ::testing::Test {
 protected:
  testing::temp_folder dir;
  std::string name = "corvane-tools-1-0000abcd";
  // Built from dir and name, so it has to be declared after both.
  std::string path = (dir.path / name).string();
  testing::recording_sink sink;
  bridge_state state{name};
  asio::io_context io;
  // Keeps io.run() from returning while the context has nothing to do.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::thread> runners;

  void start_server() {
    auto acceptor = open_tool_pipe(io.get_executor(), path);
    ASSERT_TRUE(acceptor) << acceptor.error();
    // The handler holds its own copy of state, so a change to state.execute after this point would
    // not reach it. The copies share the slot behind turn_slot, so a turn published later is still
    // seen.
    asio::co_spawn(io, serve_tool_pipe_on(std::move(*acceptor), [bridge = state](std::string line) { return bridge_reply(bridge, std::move(line)); }), [](std::exception_ptr) {});
    work.emplace(io.get_executor());
    for (int i = 0; i < 2; ++i) runners.emplace_back([this] { io.run(); });
  }
  std::shared_ptr<TurnContext> start_turn() {
    auto turn = testing::make_turn(&sink);
    state.turn_slot->publish(turn);
    return turn;
  }
  // The caller owns the descriptor. A failed connection records a test failure and returns -1
  // without ending the test.
  int raw_client() {
    auto fd = connect_tool_pipe(path);
    EXPECT_TRUE(fd) << (fd ? "" : fd.error());
    return fd ? *fd : -1;
  }
  // stop() is needed because the server coroutine may still be waiting for clients, which would
  // keep run() going. The joins must come before the members are destroyed: the threads use io,
  // and destroying a joinable std::thread terminates the process.
  void TearDown() override {
    work.reset();
    io.stop();
    for (auto& t : runners) t.join();
  }
};

// The client gets the name and folder and works out the socket path itself, so this also checks
// that both ends agree on it. The refused call still emits a start and an end, hence four events
// for two calls.
TEST_F(Pipe, ToolServerClientRoundTripsThroughTheRealSocket) {
  start_turn();
  start_server();
  tool_pipe_client client(name, dir.path.string());
  auto up = client.call(ToolCall{"", "escalate", json{{"reason", "x"}}});
  EXPECT_TRUE(up.ok);
  EXPECT_EQ(first_text(up), "더 깊게 생각할게요.");
  auto cant = client.call(ToolCall{"", "cant_do", json{{"what", "x"}}});
  EXPECT_FALSE(cant.ok);
  EXPECT_EQ(sink.kinds(), (std::vector<std::string>{"tool_start", "tool_end", "tool_start", "tool_end"}));
}

TEST_F(Pipe, RepliesByteForByteAndKeepsTheConnectionAfterABadLine) {
  start_server();
  int fd = raw_client();
  // Ends in CR LF and still parses: the answer is the refusal given when no turn is running, not
  // the one for an unreadable request.
  send_text(fd, "{\"call\":{\"id\":\"\",\"input\":{},\"name\":\"list_dir\"}}\r\n");
  EXPECT_EQ(read_line_from(fd), "{\"ok\":false,\"content\":[{\"text\":\"지금은 도구를 쓸 수 없어요.\",\"type\":\"text\"}]}\n");
  send_text(fd, "plain words\n");
  EXPECT_EQ(read_line_from(fd), "{\"ok\":false,\"content\":[{\"text\":\"요청을 읽지 못했어요.\",\"type\":\"text\"}]}\n");
  start_turn();
  send_text(fd, "{\"call\":{\"id\":\"\",\"input\":{},\"name\":\"escalate\"}}\n");
  EXPECT_EQ(read_line_from(fd), "{\"ok\":true,\"content\":[{\"text\":\"더 깊게 생각할게요.\",\"type\":\"text\"}]}\n");
  close(fd);
}

// The overlong line gets exactly one reply, and the line after it is read from its proper start.
// No turn is running, so the no-turn refusal is what shows that the second request was understood.
TEST_F(Pipe, AnOverlongRequestIsAnsweredAsUnreadable) {
  start_server();
  int fd = raw_client();
  // Sends from a second thread so that a send blocked on a full socket buffer cannot keep this one
  // from reading the replies.
  std::thread writer([&] {
    send_text(fd, std::string(kPipeRequestCap + 10, 'x'));
    send_text(fd, "\n{\"call\":[\"\",\"a\",{}]}\n");
  });
  EXPECT_EQ(read_line_from(fd), "{\"ok\":false,\"content\":[{\"text\":\"요청을 읽지 못했어요.\",\"type\":\"text\"}]}\n");
  EXPECT_EQ(read_line_from(fd), "{\"ok\":false,\"content\":[{\"text\":\"지금은 도구를 쓸 수 없어요.\",\"type\":\"text\"}]}\n");
  writer.join();
  close(fd);
}

// The bytes FF and FE never occur in UTF-8. Unlike readable text that is not a request, which gets
// an error reply, such a line gets no reply at all.
TEST_F(Pipe, ALineThatIsNotUtf8EndsTheConnection) {
  start_server();
  int fd = raw_client();
  send_text(fd, "\xff\xfe\n");
  EXPECT_EQ(read_some(fd), "");
  close(fd);
}

TEST_F(Pipe, AClientThatLeavesMidCallDoesNotHurtTheOthers) {
  // Set before start_server, whose handler copies the state. The delay lets the client close its
  // end before the reply is ready.
  state.execute = [](std::shared_ptr<TurnContext>, ToolCall) -> asio::awaitable<ToolOutcome> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
    co_await timer.async_wait(asio::use_awaitable);
    co_return text_outcome(true, std::string(1 << 20, 'z'));  // a big reply into a closed socket
  };
  start_turn();
  start_server();
  int leaving = raw_client();
  send_text(leaving, "{\"call\":[\"\",\"slow\",{}]}\n");
  close(leaving);
  // Outlasts the 100 ms timer, so the first call's reply comes due before the next client
  // connects.
  std::this_thread::sleep_for(200ms);
  tool_pipe_client client(name, dir.path.string());
  EXPECT_TRUE(client.call(ToolCall{"", "slow", json::object()}).ok);
}

// One client object makes both calls: the failed attempt becomes an ordinary failed outcome, and
// the next call tries to connect again.
TEST_F(Pipe, ClientConnectsOnceTheAppIsThere) {
  tool_pipe_client client(name, dir.path.string());
  EXPECT_EQ(first_text(client.call(ToolCall{"", "escalate", json::object()})), "Corvane 앱과 연결하지 못했어요.");
  start_turn();
  start_server();
  EXPECT_EQ(first_text(client.call(ToolCall{"", "escalate", json::object()})), "더 깊게 생각할게요.");
}

TEST_F(Pipe, ALiveServerIsNeverReplacedButAStaleSocketIs) {
  start_server();
  auto second = open_tool_pipe(io.get_executor(), path);
  EXPECT_FALSE(second);

  auto stale_path = (dir.path / "stale").string();
  {
    asio::io_context other;
    auto first = open_tool_pipe(other.get_executor(), stale_path);
    ASSERT_TRUE(first);
  }  // closed without unlinking: the file stays behind
  EXPECT_TRUE(std::filesystem::exists(stale_path));
  EXPECT_TRUE(open_tool_pipe(io.get_executor(), stale_path));
  // Looks at the live server's socket, not the stale one; its mode must be exactly 0600.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The app removes its socket on the way out, but never one another instance has bound at the
// same path since: a socket file is only ever removed by the inode it was bound as.
TEST(PipeSocketFile, RemovesOnlyTheSocketItBound) {
  // bind_ours binds a socket and reports it to the pipe_socket_file; bind_another binds at the
  // same path without reporting it. The row's left says whether a socket file remains at the end.
  enum step { bind_ours, bind_another, remove_it };
  struct row { const char* name; std::vector<step> steps; bool left; };
  const row rows[] = {
      {"bound then removed", {bind_ours, remove_it}, false},
      {"replaced by another instance's socket", {bind_ours, bind_another, remove_it}, true},
      {"removed during start-up, before the bind", {remove_it, bind_ours}, false},
      {"removed once only", {bind_ours, remove_it, bind_another, remove_it}, true},
  };
  // In the third row the removal comes first, and the socket bound afterwards must still
  // disappear. In the fourth, the first removal uses up the claim, so the second leaves the other
  // instance's socket alone.
  for (const auto& r : rows) {
    testing::temp_folder dir;
    auto path = (dir.path / "corvane-tools-1-00000001").string();
    asio::io_context io;
    std::vector<pipe_acceptor> open;  // kept listening, as live servers are
    pipe_socket_file file;
    for (step s : r.steps) {
      if (s == remove_it) {
        file.remove();
        continue;
      }
      // Frees the path while the earlier acceptor keeps listening; open_tool_pipe would otherwise
      // refuse to replace a live server. A missing file is not an error here.
      std::filesystem::remove(path);
      auto acceptor = open_tool_pipe(io.get_executor(), path);
      ASSERT_TRUE(acceptor) << r.name << ": " << acceptor.error();
      open.push_back(std::move(*acceptor));
      if (s == bind_ours) file.bound(path);
    }
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path)), r.left) << r.name;
  }
}

// A raw server standing in for the app: answers each request line with the next scripted line,
// or closes the connection when the script runs out.
class ScriptedApp : public ::testing::Test {
 protected:
  testing::temp_folder dir;
  std::string name = "corvane-tools-2-00000001";
  int listener = -1;
  std::thread server;

  // Listens before starting the thread, so a client can connect as soon as this returns. Only one
  // connection is accepted.
  void serve(std::vector<std::string> script) {
    auto path = (dir.path / name).string();
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    server = std::thread([this, script = std::move(script)] {
      int fd = accept(listener, nullptr, nullptr);
      for (const auto& reply : script) {
        if (read_line_from(fd).empty()) break;
        send_text(fd, reply);
      }
      // Waits for one more request so that the close falls in the middle of a call; if the client
      // has already left, this returns at once.
      read_line_from(fd);
      close(fd);
    });
  }
  // Joins before closing the listener, which the thread uses. The thread ends only after a client
  // has connected, so each test that calls serve must make a call.
  void TearDown() override {
    if (server.joinable()) server.join();
    if (listener >= 0) close(listener);
  }
};

// The first reply is valid JSON, but its content is a string instead of a list. The second uses
// the array form of an outcome, and the third call finds the script used up.
TEST_F(ScriptedApp, AStrangeReplyFailsOneCallAndKeepsTheConnection) {
  serve({"{\"ok\":true,\"content\":\"hi\"}\n", "[true,[{\"text\":\"fine\",\"type\":\"text\"}]]\n"});
  tool_pipe_client client(name, dir.path.string());
  EXPECT_EQ(first_text(client.call(ToolCall{"", "a", json::object()})), "앱이 이상한 답을 보냈어요.");
  EXPECT_EQ(first_text(client.call(ToolCall{"", "a", json::object()})), "fine");
  EXPECT_EQ(first_text(client.call(ToolCall{"", "a", json::object()})), "Corvane 앱과 연결이 끊겼어요.");
}

TEST_F(ScriptedApp, TheAppClosingMidCallIsALostConnection) {
  serve({});
  tool_pipe_client client(name, dir.path.string());
  EXPECT_EQ(first_text(client.call(ToolCall{"", "a", json::object()})), "Corvane 앱과 연결이 끊겼어요.");
}

// Runs fn in a child process as the user nobody; returns its exit status.
template <class F>
int as_nobody(F fn) {
  pid_t pid = fork();
  if (pid == 0) {
    // The group goes first, because after giving up root the process could no longer change it.
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(99);
    // _exit skips the destructors and exit handlers the child inherited from the test process.
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // 98 stands for a child that did not exit normally and 99 for a failed change of user, so
  // neither passes for the 0 a test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(Pipe, TheServerRefusesAPeerOfAnotherUser) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  chmod(dir.path.c_str(), 0711);
  start_turn();
  start_server();
  chmod(path.c_str(), 0666);  // only the peer-id check stands in the way now
  // The child exits with 0 when refused, 1 when it got a reply and 2 when it could not connect. A
  // failed send counts as refused, since the server may already have closed.
  int status = as_nobody([&] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 2;
    std::string_view line = "{\"call\":[\"\",\"escalate\",{}]}\n";
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) < 0) return 0;
    char c;
    return read(fd, &c, 1) <= 0 ? 0 : 1;  // closed (or reset) without a reply
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(sink.agent_events().empty());
}

TEST(PipePeerCheck, TheToolServerRefusesAnAppOfAnotherUser) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  testing::temp_folder dir;
  // Lets the child create its socket in this folder after it has given up root.
  chmod(dir.path.c_str(), 0777);
  auto path = (dir.path / "foreign").string();
  // The child writes one byte once it is listening, so the parent does not try to connect too
  // early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(99);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0) _exit(2);
    (void)!write(ready[1], "r", 1);
    int client = accept(fd, nullptr, nullptr);
    char c;
    (void)!read(client, &c, 1);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  auto connected = connect_tool_pipe(path);
  EXPECT_FALSE(connected);
  // The message is compared because a plain connection failure would also give an empty result.
  if (!connected) {
    EXPECT_EQ(connected.error(), "the pipe belongs to another user");
  }
  // The child may still be blocked in accept or read, so it is killed and then reaped.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

TEST(PipePath, NamesAreCheckedBeforeTheyBecomeFileNames) {
  EXPECT_TRUE(valid_pipe_name("corvane-tools-123-0a1b2c3d"));
  for (auto bad : {"", ".", "..", "a/b", "../x", "a b", "a\nb"}) EXPECT_FALSE(valid_pipe_name(bad)) << bad;
  // The path builder checks the name itself, so a caller that skips valid_pipe_name still cannot
  // leave the folder.
  EXPECT_FALSE(tool_pipe_path_in("/tmp", "../etc/passwd"));
  auto dir = tool_pipe_dir(true);
  ASSERT_TRUE(dir) << dir.error();
  struct stat st {};
  // lstat does not follow links, so a symbolic link in the folder's place would be judged by its
  // own mode and owner.
  ASSERT_EQ(lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
}

}  // namespace
}  // namespace corvane
