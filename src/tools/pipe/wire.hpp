#pragma once
// The pipe's records and framing: one compact JSON object per line each way, strictly
// alternating, request {"call": ToolCall} down, ToolOutcome back.
#include <cstddef>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tools/contract/tool_call.hpp"

namespace corvane {

// Requests carry what a model wrote (its output is far below a megabyte), replies may carry a
// Base64 screen image or a document's text. Past the cap a line is skipped to its end and
// answered as unreadable, so a runaway peer cannot make either side hold unbounded memory.
inline constexpr std::size_t kPipeRequestCap = 4u << 20;
inline constexpr std::size_t kPipeReplyCap = 16u << 20;

// The failure the app answers for a request it cannot read.
inline constexpr std::string_view kUnreadableRequest = "요청을 읽지 못했어요.";

// Splits a byte stream into lines: cuts at "\n" and drops one "\r" before it.
class line_splitter {
 public:
  struct line {
    std::string text;
    bool too_long = false;  // the line passed the cap; text is empty
    std::string head;       // too_long: the line's first bytes, at most keep_head of them
  };

  // keep_head: how many of an over-long line's first bytes to hand back, so its sender can
  // still be answered (the tool server finds the request's id in them).
  explicit line_splitter(std::size_t cap, std::size_t keep_head = 0) : cap_(cap), keep_head_(keep_head) {}
  void feed(std::string_view bytes);
  std::optional<line> next();
  // At the end of the stream: the unfinished last line, if any byte of it arrived.
  std::optional<line> finish();

 private:
  std::size_t cap_;
  std::size_t keep_head_;
  std::string partial_;
  std::string head_;  // of the line being discarded
  bool discarding_ = false;
  std::deque<line> ready_;
};

std::string pipe_request_line(const ToolCall& call);
std::string pipe_reply_line(const ToolOutcome& outcome);

// Reads a ToolCall from a request line's "call" member (an object with exactly-once members
// id, name, input; or a three-element array). The error text stays inside the program.
std::expected<ToolCall, std::string> read_pipe_request(std::string_view line);
// Reads a reply line as a ToolOutcome (object with ok and content, or a two-element array).
std::expected<ToolOutcome, std::string> read_pipe_reply(std::string_view line);

inline std::string dump_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace corvane
