#pragma once
// The HTTP side of the messages API: one POST whose streamed reply is read as it arrives.
#include <chrono>
#include <condition_variable>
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

// Who may stop the running API question: a reset of the conversation stops the question of
// that moment, and the app's end stops every one and waits for its transfer to let go.
class api_stopper {
 public:
  // A fresh token for a question starting now; stopped already when the app is ending.
  std::stop_token begin_question();
  // Stops the question running now (reset_chat, set_provider).
  void stop_current();
  // Stops everything, refuses new questions and waits up to `limit` for running transfers to
  // end, so none outlives the runtime it reports to.
  void close(std::chrono::milliseconds limit);

  // Held by a transfer while it runs.
  class transfer {
   public:
    explicit transfer(api_stopper& owner);
    ~transfer();
    transfer(const transfer&) = delete;
    transfer& operator=(const transfer&) = delete;

   private:
    api_stopper& owner_;
  };

 private:
  std::mutex lock_;
  std::condition_variable idle_;
  std::stop_source current_;
  int running_ = 0;
  bool closed_ = false;
};

}  // namespace corvane::api
