#include "agent/line_reader.hpp"

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <utility>

namespace corvane {

asio::awaitable<std::optional<std::string>> line_reader::next() {
  char chunk[65536];
  for (;;) {
    auto newline = buffer_.find('\n', scanned_);
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      scanned_ = 0;
      if (std::exchange(dropping_, false)) continue;  // the tail of an overlong line
      co_return line;
    }
    if (ended_) {
      std::string rest = std::exchange(buffer_, {});
      if (!keep_unterminated_ || rest.empty() || std::exchange(dropping_, false)) co_return std::nullopt;
      co_return rest;
    }
    scanned_ = buffer_.size();
    if (buffer_.size() > cap_) {
      buffer_.clear();
      scanned_ = 0;
      dropping_ = true;
    }
    asio::error_code error;
    std::size_t n = co_await pipe_.async_read_some(asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, error));
    buffer_.append(chunk, n);
    if (error) {
      ended_ = true;
      scanned_ = 0;
      if (!keep_unterminated_) buffer_.clear();
    }
  }
}

}  // namespace corvane
