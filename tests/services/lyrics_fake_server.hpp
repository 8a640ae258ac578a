#pragma once
// A loopback HTTP/1.1 server for the lyrics tests: one request per connection,
// each answered by the test's handler from the request's path and query.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct fake_reply {
  int status = 200;
  std::string body;
  std::chrono::milliseconds stall{0};  // wait this long before answering
};

class lyrics_fake_server {
 public:
  explicit lyrics_fake_server(std::function<fake_reply(const std::string& target)> handler)
      : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~lyrics_fake_server() {
    stop_ = true;
    thread_.join();
    for (auto& t : answering_) t.join();
    ::close(listener_);
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> targets() const {
    std::lock_guard hold(lock_);
    return targets_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // Each connection on its own thread, so a stalled answer holds up no other request.
      answering_.emplace_back([this, client] { answer(client); });
    }
  }

  void answer(int client) {
    {
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const auto start = request.find(' ') + 1;
      const std::string target = request.substr(start, request.find(' ', start) - start);
      {
        std::lock_guard hold(lock_);
        targets_.push_back(target);
      }
      const fake_reply reply = handler_(target);
      const auto until = std::chrono::steady_clock::now() + reply.stall;
      while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: application/json\r\n" +
                               "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
      const std::string whole = head + reply.body;
      for (std::size_t sent = 0; sent < whole.size();) {
        const ssize_t n = ::send(client, whole.data() + sent, whole.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(client);
    }
  }

  std::function<fake_reply(const std::string&)> handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> answering_;
  mutable std::mutex lock_;
  std::vector<std::string> targets_;
};
