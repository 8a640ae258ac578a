#include "agent/api/client.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "platform/late/curl.hpp"

namespace corvane::api {
namespace {

// An error reply's body is a short JSON object; more than this is not worth keeping.
constexpr std::size_t max_error_body = 64 * 1024;

struct transfer_state {
  const platform::curl_library* lib = nullptr;
  CURL* easy = nullptr;
  reply_reader* reader = nullptr;
  long status = 0;
  std::string error_body;
  bool refused = false;      // 401 or 403: the body is not read
  bool error_read = false;   // an error body past the cap: what came is kept
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<transfer_state*>(user);
  const std::size_t n = size * count;
  if (t.status == 0) t.lib->curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
  if (t.status == 200) {
    t.reader->feed(std::string_view(data, n));
    // Past the event limit nothing more is read: the transfer ends now, not when the server
    // stops sending.
    return t.reader->overflowed() ? 0 : n;
  }
  if (t.status == 401 || t.status == 403) {
    t.refused = true;
    return 0;  // ends the transfer: the key was refused, the body says nothing more
  }
  const std::size_t room = max_error_body - t.error_body.size();
  t.error_body.append(data, n < room ? n : room);
  if (n >= room) {
    t.error_read = true;
    return 0;
  }
  return n;
}

}  // namespace

// Made on the first exchange, so that a client that never sends never loads libcurl.
struct messages_client::impl {
  CURLM* multi = nullptr;
  ~impl() {
    if (multi) platform::curl()->curl_multi_cleanup(multi);  // made only once libcurl loaded
  }
};

messages_client::messages_client(client_options options)
    : options_(std::move(options)), impl_(std::make_unique<impl>()) {}

messages_client::~messages_client() = default;

std::expected<ApiResponse, ApiError> messages_client::exchange(std::string_view key, const std::string& body,
                                                               reply_reader& reader, std::stop_token stop) {
  std::lock_guard hold(lock_);
  using K = ApiError::Kind;
  const platform::curl_library* lib = platform::curl();
  if (!lib) return std::unexpected(ApiError{K::Offline, "could not load the HTTP library (libcurl)"});
  if (!impl_->multi) impl_->multi = lib->curl_multi_init();
  CURLM* multi = impl_->multi;
  std::unique_ptr<CURL, decltype(lib->curl_easy_cleanup)> easy(lib->curl_easy_init(), lib->curl_easy_cleanup);
  if (!multi || !easy) return std::unexpected(ApiError{K::Offline, "could not start an HTTP request"});

  const std::string url = options_.base_url + std::string(messages_path);
  const std::string key_header = "x-api-key: " + std::string(key);
  const std::string version_header = "anthropic-version: " + std::string(api_version);
  curl_slist* headers = nullptr;
  for (const char* line : {key_header.c_str(), version_header.c_str(), "content-type: application/json",
                           "Expect:"})  // no 100-continue round trip before a large body
    headers = lib->curl_slist_append(headers, line);
  std::unique_ptr<curl_slist, decltype(lib->curl_slist_free_all)> header_list(headers, lib->curl_slist_free_all);

  transfer_state t{.lib = lib, .easy = easy.get(), .reader = &reader};
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = easy.get();
  lib->curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  lib->curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  lib->curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  lib->curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  lib->curl_easy_setopt(c, CURLOPT_POST, 1L);
  lib->curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  lib->curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  lib->curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  lib->curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
  lib->curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  lib->curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  lib->curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  lib->curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  lib->curl_multi_add_handle(multi, c);
  // A stop request wakes the poll below at once, from whichever thread asks.
  std::stop_callback wake(stop, [lib, multi] { lib->curl_multi_wakeup(multi); });
  CURLcode done = CURLE_OK;
  bool cancelled = false;
  for (;;) {
    int running = 0;
    if (lib->curl_multi_perform(multi, &running) != CURLM_OK) {
      done = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = lib->curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) done = msg->data.result;
      break;
    }
    if (stop.stop_requested()) {
      cancelled = true;
      break;
    }
    lib->curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  lib->curl_multi_remove_handle(multi, c);
  if (cancelled) return std::unexpected(ApiError{K::Cancelled, {}, {}, reader.counts()});

  if (t.status == 0) lib->curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.status);
  if (t.status == 401 || t.status == 403) return std::unexpected(ApiError{K::BadKey, {}});
  if (t.status != 0 && t.status != 200) {
    // The server answered; a body that broke off reads as no body.
    const bool read = done == CURLE_OK || (done == CURLE_WRITE_ERROR && t.error_read);
    return std::unexpected(error_from_status(t.status, read ? std::string_view(t.error_body) : std::string_view()));
  }
  if (reader.overflowed()) return reader.finish();
  if (done != CURLE_OK) {
    std::string text = error[0] ? error : lib->curl_easy_strerror(done);
    // Once the answer has begun, a break cuts it: that is no failure to reach the server.
    if (reader.started()) return reader.finish(std::move(text));
    return std::unexpected(ApiError{K::Offline, std::move(text)});
  }
  return reader.finish();
}

}  // namespace corvane::api
