#include "base/role.hpp"

#include <cstdint>
#include <fmt/format.h>
#include <unistd.h>

namespace corvane {
namespace {
constexpr uint32_t stamp_constant = 0x2c0ffee5;
}

role choose_role(std::span<const std::string_view> args) {
  if (args.size() >= 3 && args[1] == "--mcp") return mcp_role{std::string(args[2])};
  if (args.size() == 2 && args[1] == "--http-get") return http_get_role{};
  if (args.size() == 2 && args[1] == "--version") return version_role{};
  if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) return help_role{};
  if (args.size() == 2 && args[1] == "--answer-no") return answer_no_role{};
  return app_role{};
}

std::string tool_pipe_name(long pid, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  auto since = now.time_since_epoch();
  uint32_t nanos = 0;
  if (since.count() >= 0) nanos = static_cast<uint32_t>((duration_cast<nanoseconds>(since) % seconds(1)).count());
  return fmt::format("corvane-tools-{}-{:08x}", pid, nanos ^ stamp_constant);
}

std::string tool_pipe_name() { return tool_pipe_name(static_cast<long>(::getpid()), std::chrono::system_clock::now()); }

}  // namespace corvane
