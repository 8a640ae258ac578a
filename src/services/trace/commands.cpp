/*
 * Serves the page's two Trace commands: one lists the roots, the other scans them for recent
 * works. Both get their roots from roots_of, and the scan moves to the blocking pool because it
 * walks the disk.
 */
#include "services/trace/commands.hpp"

#include <cstdlib>

#include "framework/app_handle.hpp"
#include "base/utf8.hpp"
#include "services/trace/trace.hpp"
#include "tools/contract/blocking.hpp"

namespace corvane {
namespace {

using framework::app_handle;
using framework::reply;
using nlohmann::json;

std::vector<trace::TraceRoot> roots_of(const app_handle& app) {
  const char* home = std::getenv("HOME");
  auto known = [&](framework::known_folder which) -> std::optional<std::filesystem::path> {
    auto found = app.folder(which);
    // A folder the app cannot name becomes an absent root, not an error.
    return found ? std::optional(*found) : std::nullopt;
  };
  return trace::trace_roots(known(framework::known_folder::documents), known(framework::known_folder::desktop),
                            home ? home : "");
}

reply get_trace_roots(const json&, const app_handle& app) {
  json out = json::array();
  // Linux paths may hold arbitrary bytes, and the JSON library throws when it serialises invalid
  // UTF-8.
  for (const auto& root : roots_of(app)) out.push_back(utf8::lossy(root.path.native()));
  return out;
}

asio::awaitable<reply> scan_trace(json, app_handle app) {
  // The roots are resolved before the job is handed over, so the job owns its input and does not
  // use app.
  auto work = [roots = roots_of(app)] {
    json out = json::array();
    for (const auto& w : trace::scan_works(roots)) out.push_back(json(trace::work_json(w)));
    return out;
  };
  auto scanned = co_await run_blocking_on(app.blocking_pool().get_executor(), std::move(work));
  if (!scanned) co_return std::unexpected(scanned.error());
  co_return std::move(*scanned);
}

}  // namespace

std::vector<framework::command_row> trace_commands() {
  return {
      {"get_trace_roots", {}, get_trace_roots},
      {"scan_trace", {}, framework::async_body(scan_trace)},
  };
}

}  // namespace corvane
