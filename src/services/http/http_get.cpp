#include "services/http/http_get.hpp"

#include <memory>

#include "platform/late/curl.hpp"

namespace corvane::http {
namespace {

struct sink {
  std::string body;
  std::size_t max = 0;
  bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& into = *static_cast<sink*>(user);
  const std::size_t n = size * count;
  if (into.body.size() + n > into.max) {
    into.too_large = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  into.body.append(data, n);
  return n;
}

}  // namespace

std::expected<response, failure> get_here(const std::string& url, const get_options& options) {
  const platform::curl_library* lib = platform::curl();
  if (!lib) return std::unexpected(failure{"could not load the HTTP library (libcurl)"});
  std::unique_ptr<CURL, decltype(lib->curl_easy_cleanup)> curl(lib->curl_easy_init(), lib->curl_easy_cleanup);
  if (!curl) return std::unexpected(failure{"could not start an HTTP request"});
  sink into{.max = options.max_body};
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  lib->curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  lib->curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib->curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
  lib->curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  if (!options.user_agent.empty()) lib->curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  lib->curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  lib->curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  lib->curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  lib->curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  lib->curl_easy_setopt(c, CURLOPT_WRITEDATA, &into);
  lib->curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const CURLcode done = lib->curl_easy_perform(c);
  response reply;
  lib->curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  if (done != CURLE_OK && !(done == CURLE_WRITE_ERROR && into.too_large))
    return std::unexpected(failure{error[0] ? error : lib->curl_easy_strerror(done), reply.status != 0});
  reply.body_too_large = into.too_large;
  if (!reply.body_too_large) reply.body = std::move(into.body);
  return reply;
}

std::string form_encode(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '*') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace corvane::http
