#pragma once
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace corvane::http {

struct get_options {
  // Empty: no User-Agent header at all.
  std::string user_agent;
  // For the request as a whole, connection included.
  std::chrono::milliseconds timeout{8000};
  // A body longer than this is not kept: the reply comes back with body_too_large set.
  std::size_t max_body = 2 * 1024 * 1024;
  // Off where the answer must come from the address asked and nowhere else.
  bool follow_redirects = true;
};

struct response {
  long status = 0;
  std::string body;
  bool body_too_large = false;
};

struct failure {
  // libcurl's own text: no connection, time-out, TLS failure, a body cut off.
  std::string text;
  // The status line came: the server answered, but its body did not arrive whole.
  bool answered = false;
};

// One GET of an http or https address (no other scheme, also not through a redirect). Blocking:
// run it on the blocking pool. In this process, or in a helper once fetch_in_helper was called.
std::expected<response, failure> get(const std::string& url, const get_options& options);

// The same GET, always in this process.
std::expected<response, failure> get_here(const std::string& url, const get_options& options);

// From now on get() runs each GET in a helper process: `executable` started as
// "executable --http-get". The app fetches only now and then (the update check, lyrics, cover
// art), and libcurl with the TLS and directory libraries it brings (some 6 MB resident, OpenSSL
// pinning itself once set up) would otherwise stay in the long-running app after the first one.
// Call before the first get(); the messages API client, which streams, keeps libcurl in process.
// An empty name runs them in this process again.
void fetch_in_helper(std::string executable);

// The helper's side: runs the GET described by the environment variable CORVANE_HTTP_GET and
// writes its outcome on standard output. Returns the process's exit code.
int serve_helper_get();

// application/x-www-form-urlencoded: unreserved bytes kept, a space as "+", the rest as %XX.
std::string form_encode(std::string_view value);

}  // namespace corvane::http
