/*
 * Checks a target, passes it to the path or address opener it was given, and wraps the result as a
 * tool outcome or error text.
 */
#include "tools/bodies/open.hpp"

#include <fmt/format.h>

#include "platform/opener.hpp"

namespace corvane {

OpenerCalls desktop_opener() {
  return {platform::open_path, platform::open_address};
}

std::expected<ToolOutcome, std::string> open_target(bool app_ready, std::string_view target, bool web,
                                                    const OpenerCalls& opener) {
  // Tested before readiness, so a wrong scheme gets its own message either way; the comparison is
  // case-sensitive.
  if (web && !target.starts_with("http://") && !target.starts_with("https://"))
    return std::unexpected("http(s) 주소만 열 수 있어요.");
  if (!app_ready) return std::unexpected("앱이 아직 준비되지 않았어요");
  auto opened = web ? opener.open_address(target) : opener.open_path(std::filesystem::path(std::string(target)));
  if (!opened) return std::unexpected(opened.error());
  return text_outcome(true, fmt::format("열었어요: {}", target));
}

}  // namespace corvane
