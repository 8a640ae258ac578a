#include <dlfcn.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "services/http/http_get.hpp"
#include "tool_list.hpp"
#include "tools/mcp/mcp.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "base/role.hpp"
#include "base/startup_trace.hpp"

namespace {

// The desktop app lives in corvane-app.so beside the executable, loaded only for the app role.
int run_desktop_app() {
  auto self = corvane::own_executable();
  if (!self) {
    corvane::log_fixed("Corvane를 시작하지 못했어요: " + self.error().message());
    return 1;
  }
  auto module = (self->parent_path() / "corvane-app.so").string();
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    corvane::log_fixed(std::string("Corvane를 시작하지 못했어요: ") + ::dlerror());
    return 1;
  }
  corvane::startup_mark("app module loaded");
  using entry = int (*)();
  auto run = reinterpret_cast<entry>(::dlsym(handle, "corvane_run_app"));
  if (run == nullptr) {
    corvane::log_fixed(std::string("Corvane를 시작하지 못했어요: ") + ::dlerror());
    return 1;
  }
  return run();
}

}  // namespace

int main(int argc, char** argv) {
  corvane::startup_mark("main");
  // A peer that hangs up mid-write must never end the process; writes report EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);
  // A write past the file size limit (ulimit -f) then fails with EFBIG and the store keeps its
  // old file, instead of the process ending mid-save.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string_view> args(argv, argv + argc);
  auto chosen = corvane::choose_role(args);
  if (auto* mcp = std::get_if<corvane::mcp_role>(&chosen)) return corvane::run_mcp_server(mcp->pipe_name, corvane::prebuilt_tool_list);
  if (std::holds_alternative<corvane::http_get_role>(chosen)) return corvane::http::serve_helper_get();
  return run_desktop_app();
}
