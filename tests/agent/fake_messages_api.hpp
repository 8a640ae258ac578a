#pragma once
// A loopback messages API for the API provider's tests: each POST gets the next scripted reply
// (a streamed answer cut into pieces, an error status, a stall), and every request is kept with
// its path, headers and body for the test to check.
#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "../support/http_fake.hpp"

namespace corvane::testing {

// The events of a streamed reply, as the API writes them.
struct sse_script {
  std::vector<nlohmann::json> events;

  static sse_script text(const std::vector<std::string>& pieces, std::uint64_t input = 10, std::uint64_t output = 5) {
    sse_script s;
    s.start(input);
    s.events.push_back({{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}});
    for (const auto& piece : pieces)
      s.events.push_back({{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", piece}}}});
    s.events.push_back({{"type", "content_block_stop"}, {"index", 0}});
    s.stop("end_turn", output);
    return s;
  }
  // A reply of tool calls {id, name, input JSON text}, after an optional text.
  static sse_script tools(const std::vector<std::array<std::string, 3>>& calls, std::string text = {},
                          std::uint64_t input = 10, std::uint64_t output = 5) {
    sse_script s;
    s.start(input);
    int index = 0;
    if (!text.empty()) {
      s.events.push_back({{"type", "content_block_start"}, {"index", index}, {"content_block", {{"type", "text"}, {"text", ""}}}});
      s.events.push_back({{"type", "content_block_delta"}, {"index", index}, {"delta", {{"type", "text_delta"}, {"text", text}}}});
      ++index;
    }
    for (const auto& [id, name, input_json] : calls) {
      s.events.push_back({{"type", "content_block_start"},
                          {"index", index},
                          {"content_block", {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", nlohmann::json::object()}}}});
      s.events.push_back({{"type", "content_block_delta"},
                          {"index", index},
                          {"delta", {{"type", "input_json_delta"}, {"partial_json", input_json}}}});
      s.events.push_back({{"type", "content_block_stop"}, {"index", index}});
      ++index;
    }
    s.stop("tool_use", output);
    return s;
  }
  // A reply that fails in the stream with this error member ({"type", "message"}).
  static sse_script stream_error(nlohmann::json error) {
    sse_script s;
    s.start(10);
    s.events.push_back({{"type", "error"}, {"error", std::move(error)}});
    return s;
  }

  void start(std::uint64_t input) {
    events.push_back({{"type", "message_start"},
                      {"message",
                       {{"id", "msg_1"}, {"type", "message"}, {"role", "assistant"}, {"content", nlohmann::json::array()},
                        {"usage", {{"input_tokens", input}, {"output_tokens", 1}}}}}});
  }
  void stop(std::string reason, std::uint64_t output) {
    events.push_back({{"type", "message_delta"}, {"delta", {{"stop_reason", reason}}}, {"usage", {{"output_tokens", output}}}});
    events.push_back({{"type", "message_stop"}});
  }

  // "event: …\ndata: …\n\n" per event (CRLF line ends when asked), with a ping between.
  std::string body(bool crlf = false) const {
    const std::string nl = crlf ? "\r\n" : "\n";
    std::string out;
    for (const auto& e : events) {
      out += "event: " + e["type"].get<std::string>() + nl + "data: " + e.dump() + nl + nl;
      out += "event: ping" + nl + "data: {\"type\": \"ping\"}" + nl + nl;
    }
    return out;
  }
};

// The body cut at `cuts` random byte positions (a fixed seed: the same cuts every run).
inline std::vector<std::string> random_pieces(const std::string& body, int cuts, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::size_t> at;
  for (int i = 0; i < cuts && body.size() > 1; ++i) at.push_back(1 + random() % (body.size() - 1));
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (std::size_t cut : at) {
    pieces.push_back(body.substr(from, cut - from));
    from = cut;
  }
  pieces.push_back(body.substr(from));
  return pieces;
}

class fake_messages_api {
 public:
  fake_messages_api() : server_([this](const http_request&) { return next(); }) {}

  // A streamed reply, sent in random pieces a millisecond apart.
  void stream(const sse_script& script, bool crlf = false) {
    http_reply reply;
    reply.content_type = "text/event-stream";
    reply.pieces = random_pieces(script.body(crlf), 12, static_cast<unsigned>(count_++));
    reply.piece_gap = std::chrono::milliseconds(1);
    push(std::move(reply));
  }
  void status(int code, std::string body) {
    http_reply reply;
    reply.status = code;
    reply.body = std::move(body);
    push(std::move(reply));
  }
  void push(http_reply reply) {
    std::lock_guard hold(lock_);
    replies_.push_back(std::move(reply));
  }

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  std::vector<http_request> requests() const { return server_.requests(); }
  nlohmann::json body(std::size_t i) const { return nlohmann::json::parse(requests().at(i).body); }

 private:
  http_reply next() {
    std::lock_guard hold(lock_);
    if (replies_.empty()) return {500, "application/json", R"({"error":"no scripted reply"})"};
    http_reply reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
  }

  std::mutex lock_;
  std::deque<http_reply> replies_;
  int count_ = 0;
  http_fake server_;  // last: it answers from the members above until it is gone
};

}  // namespace corvane::testing
