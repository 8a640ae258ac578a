#pragma once
// A loopback HTTP/1.1 server for tests: plain HTTP on 127.0.0.1, one request per connection,
// answered from a script, each connection on its own thread. It can stall before answering or between the headers and the body,
// and send bodies of any size, so clients' time limits and size caps meet the real thing.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

struct http_request {
  std::string method;
  std::string target;                          // as sent: "/version.json?x=1"
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

struct http_reply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::chrono::milliseconds stall_before{0};  // nothing sent until then
  std::chrono::milliseconds stall_body{0};    // headers sent, the body only after this
  // When set, the body is sent as these pieces, each written on its own after piece_gap (the
  // body member is ignored), so a client reads them as separate chunks; stall_mid pauses after
  // the first piece.
  std::vector<std::string> pieces;
  std::chrono::milliseconds piece_gap{0};
  std::chrono::milliseconds stall_mid{0};
  // >0: the connection closes after this many pieces, short of the Content-Length it announced.
  std::size_t drop_after = 0;
  // The last piece is sent again and again, without a Content-Length, until the client hangs up.
  bool endless = false;
};

class http_fake {
 public:
  using answer_fn = std::function<http_reply(const http_request&)>;
  // Every request gets answer(request).
  explicit http_fake(answer_fn answer);
  // Every request gets the same reply.
  explicit http_fake(http_reply reply);
  ~http_fake();
  http_fake(const http_fake&) = delete;
  http_fake& operator=(const http_fake&) = delete;

  // "http://127.0.0.1:{port}/"
  std::string root() const;
  std::uint16_t port() const { return port_; }
  std::vector<http_request> requests() const;

 private:
  void serve();
  void answer_one(int fd);
  bool pause(std::chrono::milliseconds span);  // false when the server is closing

  answer_fn answer_;
  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  mutable std::mutex lock_;
  std::vector<http_request> requests_;
  std::thread thread_;
  std::vector<std::thread> answering_;  // only the serving thread adds to it
};

}  // namespace corvane::testing
