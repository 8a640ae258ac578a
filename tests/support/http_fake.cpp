/*
 * One thread polls the listening socket and a stop pipe, and hands each accepted connection to a
 * new thread that reads the request, records it, calls the answer function and writes the reply.
 * The destructor puts one byte in the pipe; nobody reads it, so it stays visible to every thread
 * that polls the pipe. The recorded requests are shared with the test under lock_. The answer
 * function runs outside that lock, so several connections may be in it at once.
 */
#include "http_fake.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace corvane::testing {
namespace {

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that hung
// up into a false result instead of a SIGPIPE.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

http_fake::http_fake(http_reply reply) : http_fake([reply](const http_request&) { return reply; }) {}

http_fake::http_fake(answer_fn answer) : answer_(std::move(answer)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, so the system picks a free one, and getsockname writes it back into
  // addr.
  socklen_t len = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(stop_pipe_, O_CLOEXEC) != 0)
    throw std::runtime_error("http_fake: cannot listen on the loopback");
  port_ = ntohs(addr.sin_port);
  // Started last, because serve uses the listener and the pipe at once.
  thread_ = std::thread([this] { serve(); });
}

http_fake::~http_fake() {
  (void)!::write(stop_pipe_[1], "x", 1);
  // The serving thread goes first: once it has ended, nothing adds to answering_ while the loop
  // joins it. The descriptors stay open until then, since those threads still poll the pipe.
  thread_.join();
  for (auto& answering : answering_) answering.join();
  ::close(listener_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

std::string http_fake::root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<http_request> http_fake::requests() const {
  std::lock_guard hold(lock_);
  return requests_;
}

// Only a poll that times out gives true. A span of 0 merely checks whether the server is closing.
bool http_fake::pause(std::chrono::milliseconds span) {
  pollfd p{stop_pipe_[0], POLLIN, 0};
  return ::poll(&p, 1, int(span.count())) == 0;
}

void http_fake::serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Looked at before accepting, so a connection still waiting when the server closes gets no
    // answer.
    if (fds[1].revents) return;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Each connection on its own thread, so a stalled answer holds up no other request.
    answering_.emplace_back([this, fd] {
      // Whichever way answer_one returns, the close after it ends the connection.
      answer_one(fd);
      ::close(fd);
    });
  }
}

void http_fake::answer_one(int fd) {
  std::string in;
  char chunk[4096];
  std::size_t head_end;
  // The head may arrive in several reads, so the search for the blank line is repeated after each.
  // Five seconds without a byte gives up.
  while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, 5000) <= 0 || fds[1].revents) return;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    in.append(chunk, std::size_t(n));
  }
  http_request request;
  std::string head = in.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  std::string first = head.substr(0, line_end);
  // In "GET /version.json?x=1 HTTP/1.1" the spaces are at 3 and 21, so the target is the 17
  // characters from 4.
  auto sp1 = first.find(' '), sp2 = first.rfind(' ');
  request.method = first.substr(0, sp1);
  request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  // pos rests on the line break ahead of each header, which start skips. The last header has no
  // break after it, so end is npos and the loop stops.
  for (std::size_t pos = line_end; pos != std::string::npos && pos < head.size();) {
    std::size_t start = pos + 2, end = head.find("\r\n", start);
    std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (auto colon = line.find(':'); colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      request.headers[lower(line.substr(0, colon))] = value;
    }
    pos = end;
  }
  // The last read may have gone past the head; those bytes are the start of the body.
  request.body = in.substr(head_end + 4);
  if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
    const std::size_t want = std::stoul(it->second);
    while (request.body.size() < want) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      request.body.append(chunk, std::size_t(n));
    }
  }
  {
    // Recorded before answering, so a test can see the request while its reply is still stalled.
    std::lock_guard hold(lock_);
    requests_.push_back(request);
  }
  http_reply reply = answer_(request);
  // Joined only to get the length to announce: pieces of 2 and 3 bytes announce 5, even when
  // drop_after cuts the sending short.
  if (!reply.pieces.empty()) {
    reply.body.clear();
    for (const auto& piece : reply.pieces) reply.body += piece;
  }
  if (reply.stall_before.count() > 0 && !pause(reply.stall_before)) return;
  std::string headers = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                        "\r\nContent-Type: " + reply.content_type +
                        (reply.endless ? "" : "\r\nContent-Length: " + std::to_string(reply.body.size())) +
                        "\r\nConnection: close\r\n\r\n";
  if (!send_all(fd, headers)) return;
  if (reply.stall_body.count() > 0 && !pause(reply.stall_body)) return;
  // Past this point there is at least one piece, which the endless loop's back() relies on.
  if (reply.pieces.empty()) {
    send_all(fd, reply.body);
    return;
  }
  // Without this the system may hold back small pieces and send them together.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  for (std::size_t i = 0; i < reply.pieces.size(); ++i) {
    // With drop_after 2 and four pieces, pieces 0 and 1 go out and the connection closes at i ==
    // 2.
    if (reply.drop_after > 0 && i == reply.drop_after) return;
    if (i > 0 && reply.piece_gap.count() > 0 && !pause(reply.piece_gap)) return;
    if (!send_all(fd, reply.pieces[i])) return;
    if (i == 0 && reply.stall_mid.count() > 0 && !pause(reply.stall_mid)) return;
  }
  while (reply.endless && pause(std::chrono::milliseconds(0)) && send_all(fd, reply.pieces.back())) {
  }
}

}  // namespace corvane::testing
