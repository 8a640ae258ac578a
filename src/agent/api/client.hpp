#pragma once
// The HTTP side of the messages API: one POST whose streamed reply is read as it arrives.
#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "agent/api/reply.hpp"
#include "agent/api/request.hpp"

namespace corvane::api {

struct client_options {
  // Tests point this at a loopback server; the app keeps the vendor's host.
  std::string base_url = std::string(api_host);
  std::chrono::milliseconds connect_timeout{10'000};
  // From sending until the last byte of the streamed body.
  std::chrono::milliseconds total_timeout{180'000};
};

// One client for the life of the process: it keeps the connection to the host between
// requests. exchange() blocks; run it off the runtime and the UI thread. Exchanges on one
// client are served one at a time.
class messages_client {
 public:
  explicit messages_client(client_options options = {});
  ~messages_client();
  messages_client(const messages_client&) = delete;
  messages_client& operator=(const messages_client&) = delete;

  // POSTs `body` and feeds a 200 reply's body to `reader` as it arrives. A stop request ends
  // the transfer at once with Cancelled. The key goes into the request header only.
  std::expected<ApiResponse, ApiError> exchange(std::string_view key, const std::string& body, reply_reader& reader,
                                                std::stop_token stop = {});

 private:
  struct impl;
  client_options options_;
  std::mutex lock_;
  std::unique_ptr<impl> impl_;
};

}  // namespace corvane::api
