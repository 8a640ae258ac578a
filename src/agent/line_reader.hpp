#pragma once
// Lines from an agent's output pipe, read on the runtime.
#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <cstddef>
#include <optional>
#include <string>

namespace corvane {

// Reads lines (without their line feed) from a pipe. A line longer than the cap is dropped
// whole: the agents' lines carry pictures, but nothing we read is that long. Text after the last
// line feed is dropped at the end of the output unless `keep_unterminated` says it counts.
class line_reader {
 public:
  static constexpr std::size_t default_cap = std::size_t(64) << 20;
  explicit line_reader(asio::posix::stream_descriptor pipe, std::size_t cap = default_cap,
                       bool keep_unterminated = false)
      : pipe_(std::move(pipe)), cap_(cap), keep_unterminated_(keep_unterminated) {}
  // The next line; none at the end of the output or on a read error.
  asio::awaitable<std::optional<std::string>> next();
  asio::posix::stream_descriptor& pipe() { return pipe_; }

 private:
  asio::posix::stream_descriptor pipe_;
  std::size_t cap_;
  bool keep_unterminated_;
  std::string buffer_;
  std::size_t scanned_ = 0;
  bool dropping_ = false;
  bool ended_ = false;
};

}  // namespace corvane
