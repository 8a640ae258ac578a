#include <csignal>
#include <string_view>
#include <vector>

#include "agent/mcp.hpp"
#include "lib/app.hpp"
#include "lib/role.hpp"

int main(int argc, char** argv) {
  // A peer that hangs up mid-write must never end the process; writes report EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string_view> args(argv, argv + argc);
  auto chosen = corvane::choose_role(args);
  if (auto* mcp = std::get_if<corvane::mcp_role>(&chosen)) return corvane::run_mcp_server(mcp->pipe_name);
  return corvane::run();
}
